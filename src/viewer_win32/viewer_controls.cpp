/*
 * Helpers around plain Win32 controls: scaling to a monitor's dots per inch, the message font,
 * creating child controls, and moving text between UTF-8 strings and controls. Sizes are written
 * for 96 dots per inch and pass through Scaled, with the dpi coming from DpiOf. Text meant for a
 * multiline edit goes through PutLineEnd one character at a time.
 */
#include "viewer_win32/viewer_controls.h"

#include "engine/wide_text_win32.h"

namespace vantrel {
namespace {

    constexpr UINT kBaseDpi = 96;

    // GetDpiForWindow exists from Windows 10 on; the programs also run on Windows 7.
    using DpiForWindow = UINT(WINAPI*)(HWND);

    // Looked up at run time, because a direct import would keep the program from starting on a
    // Windows without the function.
    DpiForWindow FindDpiForWindow()
    {
        HMODULE user = GetModuleHandleW(L"user32.dll");
        return user == nullptr
            ? nullptr
            : reinterpret_cast<DpiForWindow>(reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")));
    }

    UINT SystemDpi()
    {
        HDC screen = GetDC(nullptr);
        int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
        if (screen != nullptr) {
            ReleaseDC(nullptr, screen);
        }
        // Falls back to 96, so callers never divide by zero.
        return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
    }

    BOOL CALLBACK SetFontOn(HWND control, LPARAM font)
    {
        SendMessageW(control, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
        // TRUE keeps the enumeration going to the next control.
        return TRUE;
    }

    // Only a line feed without a carriage return before it gets one: "a\nb" becomes "a\r\nb",
    // while "a\r\nb" stays as it is. A NUL becomes a space because a control's text would end
    // there.
    void PutLineEnd(std::wstring& text, wchar_t c, wchar_t previous)
    {
        if (c == L'\n' && previous != L'\r') {
            text.push_back(L'\r');
        }
        text.push_back(c == L'\0' ? L' ' : c);
    }

} // namespace

UINT DpiOf(HWND window)
{
    // Looked up once, on the first call. A null window, or a zero answer, falls through to the
    // system's value.
    static const DpiForWindow dpiForWindow = FindDpiForWindow();
    UINT dpi = dpiForWindow != nullptr && window != nullptr ? dpiForWindow(window) : 0;
    return dpi != 0 ? dpi : SystemDpi();
}

int Scaled(int value, UINT dpi)
{
    // MulDiv multiplies in 64 bits and rounds: 8 at 144 dpi gives 8 * 144 / 96 = 12.
    return MulDiv(value, static_cast<int>(dpi), static_cast<int>(kBaseDpi));
}

HFONT MakeUiFont(UINT dpi)
{
    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    // The metrics are at the system's dots per inch; the window may be on another monitor.
    LOGFONTW font = metrics.lfMessageFont;
    // With the system at 96 and the window at 144, a height of -12 becomes -18; the negative sign,
    // which means character height, survives.
    font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
    return CreateFontIndirectW(&font);
}

void SetFontAll(HWND parent, HFONT font)
{
    EnumChildWindows(parent, SetFontOn, reinterpret_cast<LPARAM>(font));
}

HWND MakeControl(HWND parent, const wchar_t* kind, DWORD style, int id, DWORD extendedStyle)
{
    // For a child window the menu argument carries the control's id, which comes back in
    // WM_COMMAND and WM_NOTIFY.
    return CreateWindowExW(extendedStyle, kind, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
}

std::wstring EditText(const std::string& text)
{
    const std::wstring wide = WideText(text);
    std::wstring shown;
    // The extra sixteenth leaves room for added carriage returns; the string still grows if there
    // are more.
    shown.reserve(wide.size() + wide.size() / 16);
    wchar_t previous = 0;
    for (wchar_t c : wide) {
        PutLineEnd(shown, c, previous);
        // The character as read, not as written, so that two line feeds in a row each get their
        // own carriage return.
        previous = c;
    }
    return shown;
}

std::wstring ByteText(std::string_view bytes)
{
    std::wstring shown;
    shown.reserve(bytes.size() + bytes.size() / 16);
    wchar_t previous = 0;
    for (char byte : bytes) {
        // Through unsigned char first: where char is signed, byte 0xE9 would otherwise widen to
        // 0xFFE9 instead of 0x00E9.
        auto c = static_cast<wchar_t>(static_cast<unsigned char>(byte));
        PutLineEnd(shown, c, previous);
        previous = c;
    }
    return shown;
}

bool MarkedVisible(HWND control)
{
    // Reads the control's own style bit; IsWindowVisible would also ask whether its parents are
    // shown.
    return (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

std::string TextOf(HWND control)
{
    // One more than the length, for the NUL that GetWindowTextW writes; the resize below then cuts
    // to what was really copied.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return Utf8Text(text);
}

void SetText(HWND control, const std::string& text)
{
    SetWindowTextW(control, WideText(text).c_str());
}

} // namespace vantrel
