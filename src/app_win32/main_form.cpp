/*
 * Builds the main window and its controls on the Win32 API, and gives back the fonts, the logo and
 * the annotations at the end. Create goes in a fixed order: window classes, top window, fonts and
 * images, controls, names for screen readers; the later stages use handles that the earlier ones
 * stored in the form. Controls inside the two panels reach the window's handlers through
 * PanelProc. Labels get their text from SetLabel, which fits each one to its text.
 */
#include "app_win32/main_form.h"

#include "app_win32/accessibility.h"
#include "app_win32/control_ids.h"
#include "engine/wide_text_win32.h"
#include "window/window_design.h"

#include <commctrl.h>
#include <shellapi.h>

namespace vantrel {

TMainForm* MainForm = nullptr;

namespace {

    const wchar_t* const kWindowClass = L"VantrelMainForm";
    const wchar_t* const kPanelClass = L"VantrelPanel";

    // The minus sign asks for a character height of that many pixels; a positive number would mean
    // the cell height, which includes the internal leading and gives smaller letters. The caller
    // owns the font.
    HFONT MakeFont(const wchar_t* family, int pixels, bool bold = false, bool underline = false)
    {
        return CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline ? TRUE : FALSE, FALSE,
            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
            family);
    }

    // The place is relative to the parent's client area. For a child window the menu argument
    // carries the control's id, which comes back in WM_COMMAND.
    HWND MakeChild(
        HWND parent, const wchar_t* kind, const std::string& text, DWORD style, const design::Place& place, int id = 0)
    {
        return CreateWindowExW(0, kind, WideText(text).c_str(), WS_CHILD | WS_VISIBLE | style, place.left, place.top,
            place.width, place.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
            reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    }

    // A white panel that paints its own background and passes its children's notices on to
    // the window.
    LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_CTLCOLORSTATIC:
            SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
            return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
        case WM_COMMAND:
            // A control sends its notices to its direct parent. Without this line the logo's
            // double click would end at Panel2 and not reach HandleCommand.
            return SendMessageW(GetAncestor(panel, GA_ROOT), message, wParam, lParam);
        default:
            return DefWindowProcW(panel, message, wParam, lParam);
        }
    }

    // The web link tells the window when the pointer enters and leaves it.
    LRESULT CALLBACK LinkProc(HWND link, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
    {
        auto* form = reinterpret_cast<TMainForm*>(data);
        // Leave tracking ends with the one WM_MOUSELEAVE it brings, so it is asked for again on
        // each visit. PointerOnUrl turns true on the first move, which keeps the later moves of
        // that visit from asking again.
        if (message == WM_MOUSEMOVE && !form->PointerOnUrl()) {
            TRACKMOUSEEVENT track { sizeof track, TME_LEAVE, link, 0 };
            TrackMouseEvent(&track);
            form->urlMouseEnter();
        } else if (message == WM_MOUSELEAVE) {
            form->urlMouseLeave();
        }
        return DefSubclassProc(link, message, wParam, lParam);
    }

    void OpenLink(const std::string& target)
    {
        ShellExecuteW(nullptr, L"open", WideText(target).c_str(), nullptr, nullptr, SW_SHOW);
    }

    bool RegisterClasses(HINSTANCE instance, WNDPROC windowProc)
    {
        WNDCLASSEXW panel {};
        panel.cbSize = sizeof panel;
        panel.lpfnWndProc = PanelProc;
        panel.hInstance = instance;
        panel.hCursor = nullptr; // the window's cursor shows through
        panel.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        panel.lpszClassName = kPanelClass;
        WNDCLASSEXW window {};
        window.cbSize = sizeof window;
        window.style = CS_DBLCLKS;
        window.lpfnWndProc = windowProc;
        window.hInstance = instance;
        window.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        window.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
        // A system colour is passed as its index plus one, so that index 0 is not taken for no
        // brush: COLOR_BTNFACE is 15 and goes in as 16.
        window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        window.lpszClassName = kWindowClass;
        return RegisterClassExW(&panel) != 0 && RegisterClassExW(&window) != 0;
    }

} // namespace

TMainForm::TMainForm()
    : run_(*this, *this)
{
    // Calling an empty std::function throws, so the links get their real action here; a caller can
    // replace it after construction.
    seams.launch = OpenLink;
}

TMainForm::~TMainForm()
{
    // An ordinary close has already called Stop from FormClose; this call covers a form that goes
    // without WM_CLOSE, as when Create fails. Stop must therefore bear a second call.
    run_.Stop();
    ReleaseAnnouncements();
    for (HGDIOBJ object : { static_cast<HGDIOBJ>(windowFont_), static_cast<HGDIOBJ>(noticeFont_),
             static_cast<HGDIOBJ>(webFont_), static_cast<HGDIOBJ>(mailFont_), static_cast<HGDIOBJ>(logo_) }) {
        if (object != nullptr) {
            DeleteObject(object);
        }
    }
}

bool TMainForm::Create(HINSTANCE instance)
{
    instance_ = instance;
    if (!RegisterClasses(instance, WindowProc)) {
        return false;
    }
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    RECT frame { 0, 0, design::kClientWidth, design::kClientHeight };
    // Grows the client rectangle outwards by the borders and the caption, so left and top turn
    // negative: a client width of 400 with borders of 3 gives -3 to 403, a width of 406.
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT desktop {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
    // Double buffered: the status line, the clock and the envelopes change without flicker.
    handle_ = CreateWindowExW(WS_EX_COMPOSITED, kWindowClass, WideText(design::kCaption).c_str(), style,
        desktop.left + (desktop.right - desktop.left - width) / 2,
        desktop.top + (desktop.bottom - desktop.top - height) / 2, width, height, nullptr, nullptr, instance, this);
    if (handle_ == nullptr) {
        return false;
    }
    // The controls take these handles as they are made, so fonts and images come first. A font
    // that could not be made stays null, and WM_SETFONT then gives the system font.
    windowFont_ = MakeFont(L"MS Sans Serif", design::kWindowFontPixels);
    noticeFont_ = MakeFont(L"Arial", design::kNoticeFontPixels, true);
    webFont_ = MakeFont(L"Arial", design::kWindowFontPixels, false, true);
    mailFont_ = MakeFont(L"MS Sans Serif", design::kWindowFontPixels, false, true);
    closedIcon_
        = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(VANTREL_CLOSED_ICON), IMAGE_ICON, 32, 32, 0));
    openIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(VANTREL_OPEN_ICON), IMAGE_ICON, 32, 32, 0));
    logo_ = static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(VANTREL_LOGO_BITMAP), IMAGE_BITMAP, 0, 0, 0));
    Bevel1 = MakeChild(handle_, L"STATIC", "", SS_ETCHEDHORZ, { 0, design::kHeaderLine.top, design::kClientWidth, 2 });
    const design::Place& bottom = design::kBottomLine;
    Bevel2 = MakeChild(
        handle_, L"STATIC", "", SS_ETCHEDHORZ, { bottom.left, bottom.top + bottom.height - 2, bottom.width, 2 });
    CreateMakerLines();
    CreateRunControls();
    CreateHeader();
    NameForReaders();
    return true;
}

// The names that the Linux window gives its controls, for the screen readers of Windows.
void TMainForm::NameForReaders()
{
    AnnounceAs(Icon1, design::kClosedEnvelopeName, ReaderRole::Picture);
    AnnounceAs(Icon2, design::kOpenEnvelopeName, ReaderRole::Picture);
    AnnounceAs(Image2, design::kLogoName, ReaderRole::Link);
    AnnounceAs(url, design::kWebAddress, ReaderRole::Link);
    AnnounceAs(mail, design::kMailAddress, ReaderRole::Link);
    AnnounceAs(Progress, design::kProgressName);
    DescribeAs(Time, design::kClockDescription);
}

// Measures the text in the label's own font and resizes the label to it, with the top left corner
// kept. The font must be set before the call, or the size comes out for another one.
void TMainForm::SetLabel(HWND label, const std::string& text)
{
    const std::wstring wide = WideText(text);
    RECT before {}; // in the parent's coordinates: what the parent paints again once the label is resized
    GetWindowRect(label, &before);
    MapWindowPoints(nullptr, GetParent(label), reinterpret_cast<POINT*>(&before), 2);
    SetWindowTextW(label, wide.c_str());
    HDC context = GetDC(label);
    // A fresh device context holds the system font, so the label's font is selected for the
    // measuring and the old one put back before the release.
    HGDIOBJ font = SelectObject(context, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE size {};
    GetTextExtentPoint32W(context, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(context, font);
    ReleaseDC(label, context);
    SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A shorter text uncovers part of the parent: from 200 to 120 pixels wide, the last 80 would
    // go on showing old letters.
    InvalidateRect(GetParent(label), &before, TRUE);
}

void TMainForm::CreateMakerLines()
{
    // Status texts hold file names: without SS_NOPREFIX the "&" of "A&B.dbx" would vanish and
    // underline the B.
    const DWORD label = SS_LEFTNOWORDWRAP | SS_NOPREFIX;
    auto make = [&](const char* text, const design::Place& place, HFONT font, DWORD extra = 0, int id = 0) {
        HWND control = MakeChild(handle_, L"STATIC", text, label | extra, place, id);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SetLabel(control, text);
        return control;
    };
    Label3 = make(design::kMailWord, design::kMailWordAt, windowFont_);
    Label4 = make(design::kWebWord, design::kWebWordAt, windowFont_);
    // SS_NOTIFY also makes the label take the mouse; a STATIC control without it lets the pointer
    // through, and LinkProc would see no moves.
    url = make(design::kWebAddress, design::kWebLinkAt, webFont_, SS_NOTIFY, VANTREL_URL_ID);
    SetWindowSubclass(url, LinkProc, 1, reinterpret_cast<DWORD_PTR>(this));
    Label5 = make(design::kAuthorLine, design::kAuthorAt, windowFont_);
    Step = make(design::kSelectAFile, design::kStepAt, windowFont_, 0, VANTREL_STEP_ID);
    Time = make(design::kClockAtStart, design::kClockAt, windowFont_, 0, VANTREL_TIME_ID);
    mail = make(design::kMailAddress, design::kMailLinkAt, mailFont_, SS_NOTIFY, VANTREL_MAIL_ID);
}

void TMainForm::CreateRunControls()
{
    ScanButton.handle = MakeChild(handle_, L"BUTTON", design::kScanCaption, BS_DEFPUSHBUTTON | WS_TABSTOP,
        design::kScanButtonAt, VANTREL_SCAN_BUTTON_ID);
    SendMessageW(ScanButton.handle, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont_), FALSE);
    Progress = MakeChild(handle_, PROGRESS_CLASSW, "", 0, design::kProgressAt, VANTREL_PROGRESS_ID);
    SendMessageW(Progress, PBM_SETRANGE32, 0, 100);
    Panel2 = MakeChild(handle_, kPanelClass, "", 0, design::kLogoFrame);
    Image2 = MakeChild(Panel2, L"STATIC", "", SS_BITMAP | SS_NOTIFY, design::kLogoAt, VANTREL_LOGO_ID);
    SendMessageW(Image2, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo_));
    SetFocus(ScanButton.handle);
}

void TMainForm::CreateHeader()
{
    Panel1 = MakeChild(handle_, kPanelClass, "", 0, design::kHeader);
    auto envelope = [this](HICON icon, bool visible, int id) {
        HWND picture = MakeChild(Panel1, L"STATIC", "", SS_ICON | SS_CENTERIMAGE, design::kEnvelope, id);
        SendMessageW(picture, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        // An SS_ICON control may take its size from the icon, so the design's place is set again
        // once the icon is in.
        SetWindowPos(picture, nullptr, design::kEnvelope.left, design::kEnvelope.top, design::kEnvelope.width,
            design::kEnvelope.height, SWP_NOZORDER | SWP_NOACTIVATE);
        // MakeChild makes each control visible, so the open envelope has to be hidden here. Both
        // lie at the same place and ShowEnvelope swaps them.
        ShowWindow(picture, visible ? SW_SHOW : SW_HIDE);
        return picture;
    };
    Icon1 = envelope(closedIcon_, true, VANTREL_CLOSED_ENVELOPE_ID);
    auto label = [this](const char* text, const design::Place& place, HFONT font) {
        HWND control = MakeChild(Panel1, L"STATIC", text, SS_LEFTNOWORDWRAP | SS_NOPREFIX, place);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SetLabel(control, text);
        return control;
    };
    Label1 = label(design::kNoticeFirst, design::kNoticeFirstAt, noticeFont_);
    Label2 = label(design::kNoticeSecond, design::kNoticeSecondAt, windowFont_);
    Icon2 = envelope(openIcon_, false, VANTREL_OPEN_ENVELOPE_ID);
}

void TMainForm::Show(int how)
{
    ShowWindow(handle_, how);
    UpdateWindow(handle_);
    SetFocus(ScanButton.handle);
}

} // namespace vantrel
