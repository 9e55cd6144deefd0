/*
 * Turns the window's messages into a run's start, display and end. WindowProc finds the form for a
 * message, Handle passes it to a handler, and what no handler takes goes to DefWindowProcW.
 * ScanButton.Tag decides what a click does: at 0 it chooses a file and starts a run, otherwise it
 * closes the window. RequestDrain and StartFrame lead to later messages, at which the run's owner
 * object does its work on the UI thread.
 */
#include "app_win32/main_form.h"

#include "app_win32/control_ids.h"
#include "app_win32/error_display.h"
#include "engine/wide_text_win32.h"
#include "window/maker_links.h"
#include "window/window_design.h"

#include <commctrl.h>
#include <commdlg.h>
#include <stdexcept>
#include <vector>

namespace vantrel {
namespace {

    constexpr UINT kDrainMessage = WM_APP + 1;
    constexpr UINT_PTR kClockTimer = 1;
    constexpr UINT_PTR kFrameTimer = 2;
    constexpr UINT kFrameMilliseconds = 15;

    std::string TextOf(HWND control)
    {
        // One more than the length, for the null that GetWindowTextW writes; the resize to the
        // count copied drops it again.
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
        return Utf8Text(text);
    }

} // namespace

LRESULT CALLBACK TMainForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // lpCreateParams is the form that Create passed. This message comes before CreateWindowExW
    // returns, so handle_ is already set for the messages sent meanwhile.
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TMainForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->handle_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TMainForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // WM_GETMINMAXINFO, for one, comes before WM_NCCREATE, when no form is stored yet.
    if (form == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // An error that escapes a handler is shown, and the program goes on.
    try {
        return form->Handle(message, wParam, lParam);
    } catch (const std::exception& error) {
        ShowError(error.what());
    }
    return 0;
}

LRESULT TMainForm::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kDrainMessage:
        run_.Owner().Drain();
        return 0;
    case WM_TIMER:
        HandleTimer(wParam);
        return 0;
    case WM_COMMAND:
        if (HandleCommand(LOWORD(wParam), HIWORD(wParam))) {
            return 0;
        }
        break;
    case DM_GETDEFID:
        // IsDialogMessageW asks this on Enter; a window that is no dialog has to name its default
        // button itself.
        return MAKELRESULT(VANTREL_SCAN_BUTTON_ID, DC_HASDEFID);
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) == url || reinterpret_cast<HWND>(lParam) == mail) {
            SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 255));
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    case WM_SETCURSOR:
        if (handCursor_) {
            // The link offers WM_SETCURSOR to its parent first; TRUE ends the matter, or the arrow
            // would return at the next move.
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649))); // the pointing hand
            return TRUE;
        }
        break;
    case WM_SETFOCUS: // Scan is the one stop in the tab order: it holds the focus, also after the dialog
        SetFocus(ScanButton.handle);
        return 0;
    case WM_CLOSE:
        FormClose();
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

bool TMainForm::HandleCommand(WORD id, WORD code)
{
    // BN_CLICKED and STN_CLICKED are both 0, so the id has to be tested along with the code.
    if (id == VANTREL_SCAN_BUTTON_ID && code == BN_CLICKED) {
        ScanButtonClick();
    } else if (id == VANTREL_URL_ID && code == STN_CLICKED) {
        urlClick();
    } else if (id == VANTREL_MAIL_ID && code == STN_CLICKED) {
        mailClick();
    } else if (id == VANTREL_LOGO_ID && code == STN_DBLCLK) {
        urlClick();
    } else {
        return false;
    }
    return true;
}

void TMainForm::HandleTimer(UINT_PTR id)
{
    if (id == kFrameTimer) {
        // A timer repeats until killed, while a frame is one delay. Killing it first lets a
        // StartFrame made within FrameEnded stand.
        KillTimer(handle_, kFrameTimer);
        run_.Owner().FrameEnded();
    } else if (id == kClockTimer) {
        TimerTimer();
    }
}

void TMainForm::ScanButtonClick()
{
    if (ScanButton.Tag != 0) {
        SendMessageW(handle_, WM_CLOSE, 0, 0);
        return;
    }
    // EndRun posts Idle before Release, so the button can read Scan while the worker is still
    // held; a click then starts nothing.
    if (workerThread != nullptr || !ChooseMailbox()) {
        return;
    }
    if (run_.Start(Utf8Text(fileName_), seams)) {
        ShowBusy();
    }
}

// The standard open dialog with the system's title, the mailbox files first; the file name
// and the filter chosen are offered again next time.
bool TMainForm::ChooseMailbox()
{
    // Pairs of label and pattern, with an empty string to end the list: the literal's own null
    // supplies it.
    static const wchar_t kFilter[] = L"DBX Files (*.dbx)\0*.dbx\0All Files (*.*)\0*.*\0";
    std::vector<wchar_t> name(32768, L'\0');
    // copy writes no null; the zeroed buffer, filled to at most 32767 characters, supplies one.
    fileName_.copy(name.data(), name.size() - 1);
    OPENFILENAMEW dialog {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = handle_;
    dialog.lpstrFilter = kFilter;
    dialog.nFilterIndex = filterIndex_;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (!GetOpenFileNameW(&dialog)) {
        return false;
    }
    fileName_ = name.data();
    filterIndex_ = dialog.nFilterIndex;
    return true;
}

void TMainForm::FormClose()
{
    KillTimer(handle_, kClockTimer);
    run_.Stop();
}

void TMainForm::ReleaseWorker()
{
    run_.Release();
}

void TMainForm::ShowBusy()
{
    SetStep(ScanningText(Utf8Text(fileName_)));
    SendMessageW(Progress, PBM_SETPOS, 0, 0);
    SetWindowTextW(ScanButton.handle, WideText(design::kExitCaption).c_str());
    ScanButton.Tag = 1;
    Timer.Tag = 0;
    SetTimer(handle_, kClockTimer, design::kClockIntervalMilliseconds, nullptr);
}

// The status line and the clock are left alone, so the run's result stays readable.
void TMainForm::ShowIdle()
{
    KillTimer(handle_, kClockTimer);
    ScanButton.Tag = 0;
    SetWindowTextW(ScanButton.handle, WideText(design::kScanCaption).c_str());
    SendMessageW(Progress, PBM_SETPOS, 0, 0);
}

void TMainForm::SetProgressPos(int pos)
{
    SendMessageW(Progress, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
}

void TMainForm::SetProgressRange(int min, int max)
{
    SendMessageW(Progress, PBM_SETRANGE32, static_cast<WPARAM>(min), max);
    // The old position may lie outside the new range, so the bar starts again at its lower end.
    SendMessageW(Progress, PBM_SETPOS, static_cast<WPARAM>(min), 0);
}

void TMainForm::SetStep(const std::string& text)
{
    SetLabel(Step, text);
}

void TMainForm::ShowEnvelope(bool open)
{
    ShowWindow(Icon1, open ? SW_HIDE : SW_SHOW);
    ShowWindow(Icon2, open ? SW_SHOW : SW_HIDE);
}

void TMainForm::TimerTimer()
{
    KillTimer(handle_, kClockTimer);
    SetLabel(Time, ClockText(++Timer.Tag));
    // Restarted rather than left running: ticks missed while the UI thread was busy are not made up.
    if (SetTimer(handle_, kClockTimer, design::kClockIntervalMilliseconds, nullptr) == 0) {
        throw std::runtime_error("The clock cannot go on: the system has no timer left.");
    }
}

void TMainForm::urlClick()
{
    // The target comes from the label's own text, so it follows what the window shows.
    seams.launch(WebLinkTarget(TextOf(url)));
}

void TMainForm::mailClick()
{
    seams.launch(MailLinkTarget(TextOf(mail)));
}

void TMainForm::urlMouseEnter()
{
    handCursor_ = true;
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));
}

void TMainForm::urlMouseLeave()
{
    handCursor_ = false;
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
}

// Any thread: the drain runs on the UI thread from the message loop.
void TMainForm::RequestDrain()
{
    // Posted, not sent: a sent message would make the calling worker wait for the UI thread.
    PostMessageW(handle_, kDrainMessage, 0, 0);
}

void TMainForm::StartFrame()
{
    SetTimer(handle_, kFrameTimer, kFrameMilliseconds, nullptr);
}

} // namespace vantrel
