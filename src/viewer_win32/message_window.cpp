/*
 * Shows one message in a top-level window of its own around a preview panel. Open creates the
 * object and the window together; WindowProc ties them through the window's user data and deletes
 * the object on WM_NCDESTROY, so nobody else holds or frees it. Windows destroys the window along
 * with its owner. Size and dpi changes go through Fit and UseDpi, which Open also calls once the
 * panel exists.
 */
#include "viewer_win32/message_window.h"

#include "engine/wide_text_win32.h"
#include "viewer/viewer_texts.h"
#include "viewer_win32/viewer_controls.h"
#include "viewer_win32/viewer_ids.h"

#include <algorithm>

namespace vantrel {
namespace {

    const wchar_t* const kWindowClass = L"VantrelMessageWindow";

    bool RegisterWindow(HINSTANCE instance, WNDPROC procedure)
    {
        WNDCLASSEXW window {};
        window.cbSize = sizeof window;
        window.lpfnWndProc = procedure;
        window.hInstance = instance;
        window.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        window.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
        window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        window.lpszClassName = kWindowClass;
        // The class stays registered after the first window, so the error that it already exists
        // counts as success.
        return RegisterClassExW(&window) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }

} // namespace

bool MessageWindow::Open(HWND owner, std::unique_ptr<PreviewedMessage> message)
{
    auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE));
    if (!RegisterWindow(instance, WindowProc)) {
        return false;
    }
    auto* window = new MessageWindow;
    const UINT dpi = DpiOf(owner);
    // The message must not be null. Its subject is read here, before the message is moved into the
    // panel.
    const std::wstring title = WideText(ViewerTitle(message->Heading().subject));
    HWND made = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
        CW_USEDEFAULT, CW_USEDEFAULT, Scaled(700, dpi), Scaled(600, dpi), owner, nullptr, instance, window);
    if (made == nullptr) {
        delete window;
        return false;
    }
    if (!window->panel_.Create(made, VIEWER_PREVIEW_ID)) {
        // Deletes the object as well, through WM_NCDESTROY, so there must be no delete here.
        DestroyWindow(made);
        return false;
    }
    window->Fit();
    window->UseDpi(DpiOf(made));
    window->panel_.Show(std::move(message), {});
    ShowWindow(made, SW_SHOW);
    return true;
}

MessageWindow::~MessageWindow()
{
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
}

LRESULT CALLBACK MessageWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The first message that carries the object, passed as the last argument of CreateWindowExW.
    if (message == WM_NCCREATE) {
        auto* made = static_cast<MessageWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        made->handle_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
    }
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE, when there is no object
    // yet.
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        // Cleared first, so that no later message can reach the deleted object.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete self;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Handle(message, wParam, lParam);
}

LRESULT MessageWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        Fit();
        return 0;
    case WM_SETFOCUS: // to the first control, as a dialog does
        if (HWND first = GetNextDlgTabItem(handle_, nullptr, FALSE)) {
            SetFocus(first);
        }
        return 0;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        // The new font is in place before the move to the rectangle Windows suggests, whose
        // WM_SIZE then fits the panel.
        UseDpi(HIWORD(wParam));
        SetWindowPos(handle_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
            suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    default:
        return DefWindowProcW(handle_, message, wParam, lParam);
    }
}

void MessageWindow::Fit()
{
    RECT client {};
    GetClientRect(handle_, &client);
    // WM_SIZE can arrive while the window is still being created, before there is a panel.
    if (panel_.Handle() != nullptr) {
        const int margin = Scaled(6, DpiOf(handle_));
        // At 96 dpi a client width of 700 leaves 688 for the panel; a window smaller than its
        // margins gives 0, not a negative size.
        MoveWindow(panel_.Handle(), margin, margin, std::max(0, static_cast<int>(client.right) - 2 * margin),
            std::max(0, static_cast<int>(client.bottom) - 2 * margin), TRUE);
    }
}

void MessageWindow::UseDpi(UINT dpi)
{
    // The old font is deleted only after the controls have the new one, as they go on drawing with
    // the handle they were given.
    HFONT old = font_;
    font_ = MakeUiFont(dpi);
    SetFontAll(handle_, font_);
    panel_.Arrange();
    if (old != nullptr) {
        DeleteObject(old);
    }
}

} // namespace vantrel
