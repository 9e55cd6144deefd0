/*
 * Builds the viewer's window and keeps its geometry: creation, fonts, the places of the panes,
 * dragging the bars between them, and the settings kept between runs. Create loads the settings,
 * makes the window and then its panes, and UseDpi picks the font before the first Arrange. After
 * that, size changes, bar drags and dpi changes all end in Arrange, which asks the layout for
 * rectangles and moves the controls there. Remember writes the same state back while the window
 * still exists.
 */
#include "viewer_win32/viewer_frame.h"

#include "app_win32/accessibility.h"
#include "engine/wide_text_win32.h"
#include "viewer_win32/viewer_controls.h"
#include "viewer_win32/viewer_ids.h"

#include <commctrl.h>
#include <shellapi.h>

namespace vantrel {
namespace {

    const wchar_t* const kWindowClass = L"VantrelViewer";
    constexpr int kStatusCountWidth = 240; // at 96 dots per inch

    bool RegisterFrame(HINSTANCE instance, WNDPROC procedure)
    {
        WNDCLASSEXW window {};
        window.cbSize = sizeof window;
        window.style = CS_DBLCLKS;
        window.lpfnWndProc = procedure;
        window.hInstance = instance;
        window.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        window.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
        // A system colour stands in for a brush here as its index plus one.
        window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        window.lpszMenuName = MAKEINTRESOURCEW(VIEWER_MENU);
        window.lpszClassName = kWindowClass;
        return RegisterClassExW(&window) != 0;
    }

    void Place(HWND control, const Box& box)
    {
        MoveWindow(control, box.left, box.top, box.width, box.height, TRUE);
    }

} // namespace

ViewerFrame::ViewerFrame()
    : model_(PlatformFiles(), [this] { Wake(); })
    , list_(model_)
{
}

ViewerFrame::~ViewerFrame()
{
    ReleaseAnnouncements();
    // By now no control may still be drawing with this font.
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
}

bool ViewerFrame::Create(HINSTANCE instance)
{
    if (!RegisterFrame(instance, WindowProc)) {
        return false;
    }
    settings_.Load();
    // Restored before the window exists, so that the first Arrange already uses the saved shares.
    layout_.Restore(settings_.mailboxWidth, settings_.listShare);
    const UINT systemDpi = DpiOf(nullptr);
    // The last argument, this, reaches WindowProc in WM_NCCREATE, which stores it with the window
    // and sets handle_ before this call returns.
    handle_ = CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES, kWindowClass, WideText(model_.Title()).c_str(),
        WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, Scaled(960, systemDpi),
        Scaled(680, systemDpi), nullptr, nullptr, instance, this);
    if (handle_ == nullptr) {
        return false;
    }
    CreatePanes();
    UseDpi(DpiOf(handle_));
    // After UseDpi, since the saved widths are applied at dpi_, which is the window's own only
    // from then on.
    list_.SetWidths(settings_.columns, dpi_);
    ShowStatus();
    return true;
}

// The status bar is made last on purpose: WindowProc leaves messages to the system while status_
// is null, so no handler runs with half of the panes in place.
void ViewerFrame::CreatePanes()
{
    mailboxes_ = MakeControl(handle_, WC_LISTBOXW,
        LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, VIEWER_MAILBOXES_ID);
    // Hidden until Arrange finds that a whole store is open.
    ShowWindow(mailboxes_, SW_HIDE);
    search_ = MakeControl(handle_, WC_EDITW, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, VIEWER_SEARCH_ID);
    // TRUE keeps the hint visible while the empty box has the focus.
    SendMessageW(
        search_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"Search from, to, subject and text (Ctrl+F)"));
    list_.Create(handle_, VIEWER_LIST_ID);
    preview_.Create(handle_, VIEWER_PREVIEW_ID);
    status_ = MakeControl(handle_, STATUSCLASSNAMEW, SBARS_SIZEGRIP, VIEWER_STATUS_ID);
    AnnounceAs(mailboxes_, "Mailboxes");
    AnnounceAs(search_, "Search");
    AnnounceAs(preview_.Handle(), "Preview");
    AnnounceAs(status_, "Count and progress");
    focus_ = list_.Handle();
}

void ViewerFrame::Show(int how)
{
    if (settings_.placement) {
        WINDOWPLACEMENT placement = *settings_.placement;
        // A window last seen maximized opens maximized; otherwise the caller's wish counts. If
        // that wish is to start minimized, the window opens at its normal size instead.
        placement.showCmd = placement.showCmd == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : how;
        if (placement.showCmd == SW_SHOWMINIMIZED || placement.showCmd == SW_MINIMIZE) {
            placement.showCmd = SW_SHOWNORMAL;
        }
        SetWindowPlacement(handle_, &placement);
    } else {
        ShowWindow(handle_, how);
    }
    UpdateWindow(handle_);
    SetFocus(list_.Handle());
}

// Fonts, the search box's height and the columns follow the monitor the window is on.
void ViewerFrame::UseDpi(UINT dpi)
{
    // Read at the old dpi, before dpi_ changes, so that the widths can be set again at the new
    // one.
    const auto widths = list_.Widths(dpi_);
    // False on the first call, when there is no font yet; Create sets the columns itself
    // afterwards.
    const bool rescale = font_ != nullptr && dpi != dpi_;
    dpi_ = dpi;
    HFONT old = font_;
    font_ = MakeUiFont(dpi);
    SetFontAll(handle_, font_);
    TEXTMETRICW metrics {};
    HDC context = GetDC(handle_);
    HGDIOBJ before = SelectObject(context, font_);
    GetTextMetricsW(context, &metrics);
    SelectObject(context, before);
    ReleaseDC(handle_, context);
    // One line of text plus a margin of 8 pixels at 96 dpi, so a text height of 15 gives 23.
    searchHeight_ = metrics.tmHeight + Scaled(8, dpi);
    if (rescale) {
        list_.SetWidths(widths, dpi);
    }
    preview_.Arrange();
    // The old font goes only after the controls have been given the new one, because they keep
    // using the handle they were given.
    if (old != nullptr) {
        DeleteObject(old);
    }
    Arrange();
}

void ViewerFrame::Arrange()
{
    RECT client {};
    GetClientRect(handle_, &client);
    // The status bar places itself when it gets WM_SIZE, so this comes before its height is
    // measured.
    SendMessageW(status_, WM_SIZE, 0, 0);
    RECT bar {};
    GetWindowRect(status_, &bar);
    // Right edges, not widths: at 144 dpi the first part ends at 360, and -1 runs the second to
    // the window's edge.
    int parts[] = { Scaled(kStatusCountWidth, dpi_), -1 };
    SendMessageW(status_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    const bool store = model_.IsStore();
    // The panes share what the status bar leaves: a client height of 600 with a bar of 22 gives
    // them 578.
    layout_.Arrange(client.right, client.bottom - (bar.bottom - bar.top), dpi_, store, searchHeight_);
    const PaneLayout::Panes& panes = layout_.Places();
    ShowWindow(mailboxes_, store ? SW_SHOW : SW_HIDE);
    if (store) {
        Place(mailboxes_, panes.mailboxes);
    }
    Place(search_, panes.search);
    Place(list_.Handle(), panes.list);
    Place(preview_.Handle(), panes.preview);
}

void ViewerFrame::Remember()
{
    WINDOWPLACEMENT placement {};
    // GetWindowPlacement needs the length set. The placement it gives includes the normal
    // rectangle, even while the window is maximized.
    placement.length = sizeof placement;
    if (GetWindowPlacement(handle_, &placement)) {
        settings_.placement = placement;
    }
    settings_.columns = list_.Widths(dpi_);
    settings_.mailboxWidth = layout_.MailboxWidth();
    settings_.listShare = layout_.ListShare();
    settings_.Save();
}

// The bars between the panes: the pointer shows where one can be dragged, and drags it.
bool ViewerFrame::HandleBar(UINT message, LPARAM lParam)
{
    // Through short to keep the sign: during a drag the pointer can be left of or above the
    // window, where 0xFFFB means -5.
    POINT at { static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) };
    if (message == WM_SETCURSOR) {
        // WM_SETCURSOR carries a hit code instead of a position. During a drag the bar in hand
        // decides the shape, wherever the pointer is.
        GetCursorPos(&at);
        ScreenToClient(handle_, &at);
        Bar bar = dragging_ != Bar::None ? dragging_ : layout_.BarAt(at.x, at.y);
        if (bar == Bar::None) {
            return false;
        }
        SetCursor(LoadCursorW(nullptr, bar == Bar::Across ? IDC_SIZEWE : IDC_SIZENS));
        return true;
    }
    if (message == WM_LBUTTONDOWN) {
        dragging_ = layout_.BarAt(at.x, at.y);
        if (dragging_ != Bar::None) {
            // With the capture, moves and the release arrive here even when the pointer is over a
            // pane or outside the window.
            SetCapture(handle_);
        }
    } else if (message == WM_MOUSEMOVE && dragging_ != Bar::None) {
        layout_.Drag(dragging_, at.x, at.y);
        Arrange();
    } else if (message == WM_LBUTTONUP && dragging_ != Bar::None) {
        // Cleared first, since ReleaseCapture sends WM_CAPTURECHANGED before it returns.
        dragging_ = Bar::None;
        ReleaseCapture();
    }
    return dragging_ != Bar::None;
}

// The focus leaves with the window and comes back to the same control.
void ViewerFrame::HandleActivation(bool active)
{
    if (!active) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(handle_, focus)) {
            focus_ = focus;
        }
    } else if (focus_ != nullptr && IsWindowVisible(focus_)) {
        SetFocus(focus_);
    } else {
        SetFocus(list_.Handle());
    }
}

} // namespace vantrel
