/*
 * Runs the modal dialog that asks where and in what form to save messages. Ask passes the address
 * of a local SaveDialog to DialogProc, which keeps it with the window. Begin fills the controls
 * from the caller's SaveChoice and Accept writes them back to it, so the structure holds both the
 * defaults and the result.
 */
#include "viewer_win32/save_dialog.h"

#include "app_win32/accessibility.h"
#include "engine/wide_text_win32.h"
#include "viewer_win32/shell_dialogs.h"
#include "viewer_win32/viewer_controls.h"
#include "viewer_win32/viewer_ids.h"

namespace vantrel {
namespace {

    // In the order of the form list.
    constexpr const wchar_t* kForms[]
        = { L"Numbered .eml files (mail_N.eml)", L".eml files named by date and subject", L"One mbox file" };

} // namespace

bool SaveDialog::Ask(HWND owner, size_t count, SaveChoice* choice)
{
    SaveDialog dialog(count, choice);
    auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE));
    // The call returns only when the dialog has ended, so the local object outlives the window. A
    // result other than IDOK gives false, a failure to create the dialog included.
    return DialogBoxParamW(
               instance, MAKEINTRESOURCEW(VIEWER_SAVE_DIALOG), owner, DialogProc, reinterpret_cast<LPARAM>(&dialog))
        == IDOK;
}

INT_PTR CALLBACK SaveDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<SaveDialog*>(lParam);
        self->handle_ = dialog;
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        self->Begin();
        return TRUE;
    }
    // Messages sent before WM_INITDIALOG find no object yet and are left to the default handling.
    auto* self = reinterpret_cast<SaveDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (self == nullptr || message != WM_COMMAND) {
        return FALSE;
    }
    switch (LOWORD(wParam)) {
    case VIEWER_SAVE_BROWSE_ID: {
        const std::string folder = AskFolder(dialog, L"Save into");
        if (!folder.empty()) {
            SetText(GetDlgItem(dialog, VIEWER_SAVE_FOLDER_ID), folder);
        }
        return TRUE;
    }
    case IDOK:
        if (self->Accept()) {
            EndDialog(dialog, IDOK);
        }
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

void SaveDialog::Begin()
{
    SetText(handle_, count_ == 1 ? "Save 1 message" : "Save " + std::to_string(count_) + " messages");
    HWND folder = GetDlgItem(handle_, VIEWER_SAVE_FOLDER_ID);
    HWND form = GetDlgItem(handle_, VIEWER_SAVE_FORM_ID);
    SetText(folder, choice_->folder);
    for (const wchar_t* text : kForms) {
        SendMessageW(form, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // The positions match kForms. Mbox goes before the naming style, so Mbox with DateSubject
    // still selects 2.
    int chosen = choice_->format == OutputFormat::Mbox ? 2 : (choice_->names == NameStyle::DateSubject ? 1 : 0);
    SendMessageW(form, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    AnnounceAs(folder, "Folder");
    AnnounceAs(form, "Form");
    SendMessageW(folder, EM_SETSEL, 0, -1);
}

bool SaveDialog::Accept()
{
    const std::string folder = TextOf(GetDlgItem(handle_, VIEWER_SAVE_FOLDER_ID));
    if (folder.empty()) {
        SetFocus(GetDlgItem(handle_, VIEWER_SAVE_FOLDER_ID));
        return false;
    }
    const auto chosen = SendMessageW(GetDlgItem(handle_, VIEWER_SAVE_FORM_ID), CB_GETCURSEL, 0, 0);
    // The choice is written only once a folder is given, so cancelling leaves the caller's values
    // as they were. Position 2 also sets the names to Number, and no selection, -1, comes out as
    // numbered .eml files.
    choice_->folder = folder;
    choice_->format = chosen == 2 ? OutputFormat::Mbox : OutputFormat::Eml;
    choice_->names = chosen == 1 ? NameStyle::DateSubject : NameStyle::Number;
    return true;
}

} // namespace vantrel
