/*
 * Carries out the user's commands: opening a file, a folder or a dropped path, saving messages,
 * handing one to the mail program and the About box. The ways to open all meet in OpenPath, which
 * gives the path to the model and then redraws the window from it. Saving and handing over leave
 * their outcome in told_, which ShowStatus shows while the model has no progress to report.
 */
#include "viewer_win32/viewer_frame.h"

#include "engine/wide_text_win32.h"
#include "viewer/viewer_texts.h"
#include "viewer_win32/save_dialog.h"
#include "viewer_win32/shell_dialogs.h"
#include "viewer_win32/viewer_controls.h"

#include <algorithm>
#include <shellapi.h>
#include <shlobj.h>

namespace vantrel {
namespace {

    std::string DocumentsFolder()
    {
        wchar_t path[MAX_PATH] = {};
        // The folder's present place, even if the user has moved it; empty when the system cannot
        // tell.
        return SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path)) ? Utf8Text(path)
                                                                                                       : std::string();
    }

} // namespace

void ViewerFrame::OpenPath(const std::string& path)
{
    // Changing the text sends EN_CHANGE before SetWindowTextW returns; without the flag,
    // HandleControl would start a search in what is still open.
    quiet_ = true;
    SetWindowTextW(search_, L"");
    quiet_ = false;
    told_.clear();
    model_.Open(path);
    ShowChoice();
    SetText(handle_, model_.Title());
    ShowMailboxes();
    ShowStatus();
    // ShowMailboxes arranges only when the mailbox list has to appear or vanish, so the panes are
    // laid out here in either case.
    Arrange();
}

void ViewerFrame::OpenFile()
{
    const std::string path = AskMailboxFile(handle_);
    if (!path.empty()) {
        OpenPath(path);
    }
}

void ViewerFrame::OpenFolder()
{
    const std::string path = AskFolder(handle_, L"Open a mail store folder");
    if (!path.empty()) {
        OpenPath(path);
    }
}

void ViewerFrame::OpenDropped(HDROP drop)
{
    // Asks only for the first dropped item. With a null buffer the call gives the length without
    // the closing NUL, hence the one added.
    std::wstring path(static_cast<size_t>(DragQueryFileW(drop, 0, nullptr, 0)) + 1, L'\0');
    path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
    // The handle is released once the path is copied and before OpenPath, so an error thrown there
    // cannot leak it.
    DragFinish(drop);
    if (!path.empty()) {
        OpenPath(Utf8Text(path));
    }
}

void ViewerFrame::SaveMessages(const std::vector<uint32_t>& ids)
{
    if (ids.empty()) {
        return;
    }
    // saveChoice_ lives as long as the window, so a folder chosen once is offered again; the
    // documents folder is only the first suggestion.
    if (saveChoice_.folder.empty()) {
        saveChoice_.folder = DocumentsFolder();
    }
    if (!SaveDialog::Ask(handle_, ids.size(), &saveChoice_)) {
        return;
    }
    const SaveOutcome outcome = model_.SaveMessages(ids, saveChoice_);
    // Success and failure both go to the status bar; only a failure also interrupts with a box.
    told_ = outcome.text;
    ShowStatus();
    if (!outcome.ok) {
        MessageBoxW(handle_, WideText(outcome.text).c_str(), L"Save messages", MB_OK | MB_ICONWARNING);
    }
}

// The mail program gets a copy in this process's own temporary folder, which the model empties
// when it ends.
void ViewerFrame::OpenInMailProgram()
{
    const std::optional<uint32_t> current = model_.Current();
    if (!current) {
        return;
    }
    const uint32_t id = *current;
    const std::string folder = temporary_.Path();
    FileError error = FileError::None;
    // No folder means no path, and an empty path ends in the same message as a failed hand-over.
    std::string path = folder.empty() ? std::string() : model_.WriteTemporaryMessage(id, folder, &error);
    std::replace(path.begin(), path.end(), '/', '\\');
    const auto handed = reinterpret_cast<INT_PTR>(path.empty()
            ? nullptr
            : ShellExecuteW(handle_, L"open", WideText(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success as a value above 32. The null used for an empty path becomes 0
    // and so counts as a failure.
    told_ = handed > 32 ? std::string() : "The message could not be handed to a mail program.";
    ShowStatus();
}

void ViewerFrame::About()
{
    const std::wstring text = WideText(std::string(kViewerName) + " " + VANTREL_VERSION
        + "\nReads the mail in Outlook Express mailboxes, damaged ones too, without changing them.");
    // MB_USERICON takes an icon from the program's resources, here the one the window class uses;
    // plain MessageBoxW offers only the system's icons.
    MSGBOXPARAMSW box {};
    box.cbSize = sizeof box;
    box.hwndOwner = handle_;
    box.hInstance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(handle_, GWLP_HINSTANCE));
    box.lpszText = text.c_str();
    box.lpszCaption = L"About Vantrel Viewer";
    box.dwStyle = MB_OK | MB_USERICON;
    box.lpszIcon = MAKEINTRESOURCEW(1);
    MessageBoxIndirectW(&box);
}

} // namespace vantrel
