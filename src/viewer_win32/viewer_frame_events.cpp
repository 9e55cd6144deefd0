/*
 * Receives the window's messages and turns them into calls on the model, the list and the preview.
 * WindowProc finds the frame and passes to Handle, which tries HandleGeometry first, then sorts
 * commands, notices and the rest. News from the model's threads takes a longer way: Wake posts a
 * message, the message starts a short timer, and the timer runs TakeUpdate on the UI thread.
 * Whatever changed, ShowChoice, ShowMailboxes and ShowStatus redraw from the model's present
 * state, so they can be called in any number.
 */
#include "viewer_win32/viewer_frame.h"

#include "engine/wide_text_win32.h"
#include "viewer_win32/viewer_controls.h"
#include "viewer_win32/viewer_ids.h"

#include <algorithm>
#include <commctrl.h>
#include <exception>
#include <shellapi.h>

namespace vantrel {
namespace {

    constexpr UINT kWakeMessage = WM_APP + 1;
    constexpr UINT_PTR kUpdateTimer = 1;
    // Findings are taken in a few times a second, not one by one.
    constexpr UINT kUpdateMilliseconds = 50;

    std::string ItemText(HWND box, WPARAM item)
    {
        // The list box answers -1 for an item it does not have, which is taken as an empty text.
        // The extra character is for the closing NUL.
        std::wstring text(
            static_cast<size_t>(std::max<LRESULT>(0, SendMessageW(box, LB_GETTEXTLEN, item, 0))) + 1, L'\0');
        LRESULT length = SendMessageW(box, LB_GETTEXT, item, reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(std::max<LRESULT>(0, length)));
        return Utf8Text(text);
    }

} // namespace

LRESULT CALLBACK ViewerFrame::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Create passed the frame as the creation parameter; it is kept with the window for every
    // later message.
    if (message == WM_NCCREATE) {
        auto* frame = static_cast<ViewerFrame*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        frame->handle_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
    }
    auto* frame = reinterpret_cast<ViewerFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages come before WM_NCCREATE, and others while the panes are being made; the system
    // handles both kinds.
    if (frame == nullptr || frame->status_ == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // An error that escapes a handler is shown, and the program goes on.
    try {
        return frame->Handle(message, wParam, lParam);
    } catch (const std::exception& error) {
        // Caught here because a C++ exception must not travel through the system code that called
        // this procedure.
        MessageBoxW(window, WideText(error.what()).c_str(), L"Vantrel Viewer", MB_OK | MB_ICONERROR);
    }
    return 0;
}

LRESULT ViewerFrame::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (HandleGeometry(message, wParam, lParam, &result)) {
        return result;
    }
    switch (message) {
    case kWakeMessage:
        // Wakes that come while the timer runs add nothing: 200 of them within 50 milliseconds
        // lead to one update. If the timer cannot be set, the flag stays false and the next wake
        // tries again.
        if (!updateTimed_) {
            updateTimed_ = SetTimer(handle_, kUpdateTimer, kUpdateMilliseconds, nullptr) != 0;
        }
        return 0;
    case WM_TIMER:
        if (wParam == kUpdateTimer) {
            // A Win32 timer repeats until it is killed. The flag is cleared before TakeUpdate,
            // because an error thrown there would otherwise leave it set and no later wake would
            // start a timer.
            KillTimer(handle_, kUpdateTimer);
            updateTimed_ = false;
            TakeUpdate();
        }
        return 0;
    case WM_COMMAND:
        if (HandleMenu(LOWORD(wParam)) || HandleControl(LOWORD(wParam), HIWORD(wParam))) {
            return 0;
        }
        break;
    case WM_NOTIFY:
        return HandleNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_ACTIVATE:
        HandleActivation(LOWORD(wParam) != WA_INACTIVE);
        // The system's default handling would put the focus on the frame itself, undoing the
        // choice just made.
        return 0;
    case WM_DROPFILES:
        OpenDropped(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_CLOSE:
        // Before the window is destroyed, since the placement and the column widths are read from
        // the live controls.
        Remember();
        DestroyWindow(handle_);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

// The window's size, its monitor's scale and the bars between the panes.
bool ViewerFrame::HandleGeometry(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_SIZE:
        Arrange();
        return true;
    case WM_GETMINMAXINFO:
        // The smallest size the user can drag to: 480 by 360 at 96 dpi, 720 by 540 at 144.
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = { Scaled(480, dpi_), Scaled(360, dpi_) };
        return true;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        // First the new scale, then the size the system suggests, so that the WM_SIZE this causes
        // is arranged at the new dpi.
        UseDpi(HIWORD(wParam));
        SetWindowPos(handle_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
            suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return true;
    }
    // The panes' own WM_SETCURSOR passes through their parent too, so only the frame's client
    // area, where the bars lie, is considered. The result counts only when true is returned;
    // otherwise the default cursor is used.
    case WM_SETCURSOR:
        *result = TRUE;
        return reinterpret_cast<HWND>(wParam) == handle_ && LOWORD(lParam) == HTCLIENT && HandleBar(message, lParam);
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        HandleBar(message, lParam);
        return true;
    // Also ends a drag when another window takes the capture and no button release will arrive.
    case WM_CAPTURECHANGED:
        dragging_ = Bar::None;
        return true;
    default:
        return false;
    }
}

bool ViewerFrame::HandleMenu(WORD id)
{
    switch (id) {
    case VIEWER_COMMAND_OPEN:
        OpenFile();
        return true;
    case VIEWER_COMMAND_OPEN_FOLDER:
        OpenFolder();
        return true;
    case VIEWER_COMMAND_SAVE:
        SaveMessages(list_.ChosenIds());
        return true;
    case VIEWER_COMMAND_SAVE_SHOWN:
        SaveMessages(model_.ShownIds());
        return true;
    case VIEWER_COMMAND_STOP:
        model_.StopReading();
        // Takes the state in at once instead of waiting for a wake and its timer.
        TakeUpdate();
        ShowChoice();
        return true;
    case VIEWER_COMMAND_EXIT:
        // Goes through WM_CLOSE, so that the settings are saved as with the window's close button.
        SendMessageW(handle_, WM_CLOSE, 0, 0);
        return true;
    case VIEWER_COMMAND_OPEN_IN_MAIL:
        OpenInMailProgram();
        return true;
    case VIEWER_COMMAND_FIND:
        SetFocus(search_);
        // Selects the whole text, so that typing replaces the last search.
        SendMessageW(search_, EM_SETSEL, 0, -1);
        return true;
    case VIEWER_COMMAND_ABOUT:
        About();
        return true;
    default:
        return false;
    }
}

// The dialog keys' commands and the notices of the search box and the mailboxes.
bool ViewerFrame::HandleControl(WORD id, WORD code)
{
    if (id == IDOK && GetFocus() == list_.Handle()) { // Enter, which the dialog keys take from the list
        OpenInMailProgram();
    } else if (id == IDCANCEL && GetFocus() == search_) { // Escape empties the search box
        // quiet_ is not set here, so the EN_CHANGE that follows runs SearchChanged with the empty
        // text.
        SetWindowTextW(search_, L"");
    } else if (id == VIEWER_SEARCH_ID && code == EN_CHANGE && !quiet_) {
        SearchChanged();
    } else if (id == VIEWER_MAILBOXES_ID && code == LBN_SELCHANGE) {
        // Only the user's own choice sends LBN_SELCHANGE; the LB_SETCURSEL in ShowMailboxes does
        // not come back here. The row number serves as the model's mailbox index, and -1 means no
        // row.
        auto chosen = static_cast<int>(SendMessageW(mailboxes_, LB_GETCURSEL, 0, 0));
        if (chosen >= 0) {
            model_.SelectMailbox(chosen);
            ShowChoice();
            ShowStatus();
        }
    } else {
        // Enter and Escape are used up even when they mean nothing where the focus is; other
        // commands go on to the system.
        return id == IDOK || id == IDCANCEL;
    }
    return true;
}

LRESULT ViewerFrame::HandleNotify(const NMHDR& notice)
{
    if (notice.hwndFrom != list_.Handle()) {
        return 0;
    }
    switch (notice.code) {
    case LVN_GETDISPINFOW:
        // The list keeps no texts of its own and asks for each cell as it draws. The answer is
        // written into the notice itself, hence the cast.
        list_.FillCell(reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&notice)));
        return 0;
    case LVN_ODFINDITEMW:
        return -1; // no typing to find: the search box is for that
    case LVN_COLUMNCLICK:
        list_.SortOn(reinterpret_cast<const NMLISTVIEW&>(notice).iSubItem);
        ShowChoice();
        return 0;
    case LVN_ITEMCHANGED:
        // This notice comes for each change of state; only a row gaining the focus changes the
        // choice.
        if ((reinterpret_cast<const NMLISTVIEW&>(notice).uNewState & LVIS_FOCUSED) != 0) {
            ChooseFocused();
        }
        return 0;
    case LVN_ITEMACTIVATE:
        OpenInMailProgram();
        return 0;
    default:
        return 0;
    }
}

// Any thread: the update runs on the UI thread, a moment later.
void ViewerFrame::Wake()
{
    // Posting does not wait for the window, so a thread of the model cannot get stuck on a busy UI
    // thread, as it could with SendMessageW.
    PostMessageW(handle_, kWakeMessage, 0, 0);
}

void ViewerFrame::TakeUpdate()
{
    // A set of flags, so one update can report several changes at once; the status is redrawn even
    // when no flag is set.
    const unsigned changes = model_.Update();
    if ((changes & (kRowsChanged | kChoiceChanged)) != 0) {
        ShowChoice();
    }
    if ((changes & kMailboxesChanged) != 0) {
        ShowMailboxes();
    }
    ShowStatus();
}

// Brings the list box in line row by row and leaves rows whose text is unchanged alone. With five
// old rows and three entries, rows 0 to 2 are compared and replaced where they differ, then row 3
// is deleted twice. Row i always stands for entry i, which HandleControl relies on.
void ViewerFrame::ShowMailboxes()
{
    const std::vector<OpenMailbox>& entries = model_.Mailboxes();
    for (size_t i = 0; i < entries.size(); ++i) {
        const OpenMailbox& entry = entries[i];
        // A name of Inbox with 12 messages and the problem "damaged" reads "Inbox (12): damaged".
        std::string text = entry.name + " (" + std::to_string(entry.count) + ")";
        if (!entry.problem.empty()) {
            text += ": " + entry.problem;
        }
        const auto at = static_cast<WPARAM>(i);
        const auto count = static_cast<size_t>(SendMessageW(mailboxes_, LB_GETCOUNT, 0, 0));
        if (i < count && ItemText(mailboxes_, at) == text) {
            continue;
        }
        if (i < count) {
            SendMessageW(mailboxes_, LB_DELETESTRING, at, 0);
        }
        SendMessageW(mailboxes_, LB_INSERTSTRING, at, reinterpret_cast<LPARAM>(WideText(text).c_str()));
    }
    while (static_cast<size_t>(SendMessageW(mailboxes_, LB_GETCOUNT, 0, 0)) > entries.size()) {
        SendMessageW(mailboxes_, LB_DELETESTRING, static_cast<WPARAM>(entries.size()), 0);
    }
    // Set again each time, because replacing the selected row drops the selection.
    SendMessageW(mailboxes_, LB_SETCURSEL, static_cast<WPARAM>(model_.SelectedMailbox()), 0);
    // Compares the control's own mark, which is right even before the frame is first shown.
    if (MarkedVisible(mailboxes_) != model_.IsStore()) {
        Arrange();
    }
}

void ViewerFrame::ShowStatus()
{
    SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(WideText(model_.CountStatus()).c_str()));
    // The model's progress comes first; told_ fills the second part only while there is none.
    const std::string& progress = model_.Progress().empty() ? told_ : model_.Progress();
    SendMessageW(status_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(WideText(progress).c_str()));
}

void ViewerFrame::ChooseFocused()
{
    const int focused = list_.FocusedPlace();
    // Refreshing the list can itself move the focus and send notices; acting on those would choose
    // again in the middle of ShowChoice. A negative place means that no row has the focus.
    if (!list_.Refreshing() && focused >= 0) {
        model_.Choose(static_cast<size_t>(focused));
        ShowChoice();
    }
}

// Shows the model's rows and its choice: the list's chosen row and the preview both show it.
void ViewerFrame::ShowChoice()
{
    list_.Refresh();
    // The rows are refreshed each time, but the preview is rebuilt only for a new version, so a
    // stream of updates does not disturb the message being read.
    if (model_.PreviewVersion() == previewVersion_) {
        return;
    }
    // Noted before the message is read: if that throws, the error is shown once for this version
    // and not again at every update.
    previewVersion_ = model_.PreviewVersion();
    std::string note;
    std::unique_ptr<PreviewedMessage> message = model_.PreviewCurrent(preview_.FallbackCharset(), &note);
    preview_.Show(std::move(message), note);
}

void ViewerFrame::SearchChanged()
{
    // Runs at each edit of the box, so the list follows the typing.
    model_.Search(TextOf(search_));
    ShowChoice();
    ShowStatus();
}

} // namespace vantrel
