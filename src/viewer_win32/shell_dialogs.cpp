/*
 * Shows the system's dialogs for picking a file or a folder and hands back the path as UTF-8. Both
 * public functions try the item dialog first and use the older dialogs only when it cannot be
 * created. A cancelled dialog and a failed one both end as an empty string, so callers need a
 * single check.
 */
#include "viewer_win32/shell_dialogs.h"

#include "engine/wide_text_win32.h"

#include <shlobj.h>
#include <shobjidl.h>
#include <vector>

namespace vantrel {
namespace {

    // The number of pairs is given again in the SetFileTypes call, so the two must change
    // together.
    const COMDLG_FILTERSPEC kMailboxTypes[]
        = { { L"Outlook Express mailboxes (*.dbx)", L"*.dbx" }, { L"All files (*.*)", L"*.*" } };

    // The item dialog of Windows Vista and later; empty when it is missing or cancelled.
    std::string AskWithItemDialog(HWND owner, const std::wstring& title, bool folder, bool* shown)
    {
        IFileOpenDialog* dialog = nullptr;
        *shown = SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
            reinterpret_cast<void**>(&dialog)));
        if (!*shown) {
            return {};
        }
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        // The dialog's own default options are read first and kept. FOS_FORCEFILESYSTEM limits the
        // choice to items that have a real path, which SIGDN_FILESYSPATH below needs.
        dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST
            | (folder ? FILEOPENDIALOGOPTIONS { FOS_PICKFOLDERS } : FILEOPENDIALOGOPTIONS { 0 }));
        dialog->SetTitle(title.c_str());
        if (!folder) {
            dialog->SetFileTypes(2, kMailboxTypes);
        }
        std::string path;
        IShellItem* item = nullptr;
        // Show returns a failure code when the user cancels, so path stays empty while *shown
        // stays true.
        if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&item))) {
            wchar_t* name = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &name))) {
                path = Utf8Text(name);
                CoTaskMemFree(name);
            }
            item->Release();
        }
        dialog->Release();
        return path;
    }

    std::string AskWithOldFileDialog(HWND owner)
    {
        // Names and patterns alternate, each ended by a NUL; the NUL that closes the literal adds
        // the second one that ends the list.
        static const wchar_t kFilter[] = L"Outlook Express mailboxes (*.dbx)\0*.dbx\0All files (*.*)\0*.*\0";
        // Large enough for paths well beyond MAX_PATH. The leading NUL also tells the dialog that
        // there is no file name to start with.
        std::vector<wchar_t> name(32768, L'\0');
        OPENFILENAMEW dialog {};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = owner;
        dialog.lpstrFilter = kFilter;
        dialog.lpstrFile = name.data();
        dialog.nMaxFile = static_cast<DWORD>(name.size());
        dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ENABLESIZING;
        return GetOpenFileNameW(&dialog) ? Utf8Text(name.data()) : std::string();
    }

    std::string AskWithOldFolderDialog(HWND owner, const std::wstring& title)
    {
        BROWSEINFOW browse {};
        browse.hwndOwner = owner;
        browse.lpszTitle = title.c_str();
        browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
        if (chosen == nullptr) {
            return {};
        }
        // SHGetPathFromIDListW takes no size and expects room for MAX_PATH characters.
        wchar_t path[MAX_PATH] = {};
        bool named = SHGetPathFromIDListW(chosen, path) != 0;
        CoTaskMemFree(chosen);
        return named ? Utf8Text(path) : std::string();
    }

} // namespace

std::string AskMailboxFile(HWND owner)
{
    // Tells a cancelled dialog from one that could not be created; without it, cancelling would
    // bring up the old dialog as well.
    bool shown = false;
    std::string path = AskWithItemDialog(owner, L"Open a mailbox", false, &shown);
    return shown ? path : AskWithOldFileDialog(owner);
}

std::string AskFolder(HWND owner, const std::wstring& title)
{
    bool shown = false;
    std::string path = AskWithItemDialog(owner, title, true, &shown);
    return shown ? path : AskWithOldFolderDialog(owner, title);
}

} // namespace vantrel
