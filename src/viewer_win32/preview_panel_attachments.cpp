/*
 * Lists a message's attachments and saves the chosen one, saves them all, or opens an attached
 * message in its own window. The selected row picks the attachment, as the rows and Attachments()
 * share their order. Saving asks for a folder first, and an empty answer ends it without a word;
 * otherwise Tell reports the outcome in the panel's note.
 */
#include "engine/wide_text_win32.h"
#include "front/run_texts.h"
#include "viewer/message_saving.h"
#include "viewer/viewer_texts.h"
#include "viewer_win32/message_window.h"
#include "viewer_win32/preview_panel.h"
#include "viewer_win32/shell_dialogs.h"
#include "viewer_win32/viewer_controls.h"

#include <commctrl.h>

namespace vantrel {

void PreviewPanel::ShowAttachments()
{
    ListView_DeleteAllItems(attachments_);
    const size_t count = message_ ? message_->Attachments().size() : 0;
    for (size_t i = 0; i < count; ++i) {
        const AttachmentEntry& entry = message_->Attachments()[i];
        std::wstring cells[] = { WideText(entry.name), WideText(entry.type), WideText(SizeText(entry.size)) };
        LVITEMW item {};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = cells[0].data();
        const int row = ListView_InsertItem(attachments_, &item);
        ListView_SetItemText(attachments_, row, 1, cells[1].data());
        ListView_SetItemText(attachments_, row, 2, cells[2].data());
    }
    const int show = count > 0 ? SW_SHOW : SW_HIDE;
    for (HWND control : { attachments_, save_, saveAll_, open_ }) {
        ShowWindow(control, show);
    }
    // Selecting the first row sends LVN_ITEMCHANGED, and HandleNotify then enables the button if
    // that attachment is a message. Disabling has to come first, or it would undo that.
    EnableWindow(open_, FALSE);
    if (count > 0) {
        const UINT chosen = LVIS_FOCUSED | LVIS_SELECTED;
        ListView_SetItemState(attachments_, 0, chosen, chosen);
    }
}

int PreviewPanel::ChosenAttachment() const
{
    int chosen = ListView_GetNextItem(attachments_, -1, LVNI_SELECTED);
    return message_ && chosen >= 0 && static_cast<size_t>(chosen) < message_->Attachments().size() ? chosen : -1;
}

// The text goes to the control only, not to noteText_, so the next ShowBody brings the message's
// own note back. Arrange follows because the note's height may differ.
void PreviewPanel::Tell(const std::string& text)
{
    SetText(note_, text);
    ShowWindow(note_, SW_SHOW);
    Arrange();
}

void PreviewPanel::SaveAttachment()
{
    const int chosen = ChosenAttachment();
    if (chosen < 0) {
        return;
    }
    const std::string folder = AskFolder(GetAncestor(handle_, GA_ROOT), L"Save the attachment into");
    if (folder.empty()) {
        return;
    }
    const auto i = static_cast<size_t>(chosen);
    FileError error = FileError::None;
    const std::string name = SaveNewFile(
        PlatformFiles(), folder, message_->AttachmentFileNames()[i], message_->AttachmentBytes(i), &error);
    // An empty name from SaveNewFile stands for failure, and only then is the error put into
    // words.
    Tell(name.empty() ? "The attachment could not be saved: " + FileErrorText(error)
                      : "Saved " + name + " in " + folder);
}

void PreviewPanel::SaveAllAttachments()
{
    if (!message_ || message_->Attachments().empty()) {
        return;
    }
    const std::string folder = AskFolder(GetAncestor(handle_, GA_ROOT), L"Save all attachments into");
    if (folder.empty()) {
        return;
    }
    const std::vector<std::string> names = message_->AttachmentFileNames();
    size_t saved = 0;
    std::string failed;
    // A failure does not stop the loop: with three attachments and one failing, the note counts 2
    // saved and names the other with its error.
    for (size_t i = 0; i < names.size(); ++i) {
        FileError error = FileError::None;
        if (!SaveNewFile(PlatformFiles(), folder, names[i], message_->AttachmentBytes(i), &error).empty()) {
            ++saved;
        } else {
            failed += (failed.empty() ? "" : "; ") + names[i] + ": " + FileErrorText(error);
        }
    }
    std::string told
        = "Saved " + std::to_string(saved) + Agreeing(saved, " attachment in ", " attachments in ") + folder;
    Tell(failed.empty() ? told : told + "; not saved: " + failed);
}

void PreviewPanel::OpenAttachedMessage()
{
    const int chosen = ChosenAttachment();
    if (chosen < 0 || !message_->Attachments()[static_cast<size_t>(chosen)].message) {
        return;
    }
    // The attachment's bytes become a message of their own, read in the charset now chosen in this
    // panel.
    auto attached
        = std::make_unique<PreviewedMessage>(message_->AttachmentBytes(static_cast<size_t>(chosen)), FallbackCharset());
    MessageWindow::Open(GetAncestor(handle_, GA_ROOT), std::move(attached));
}

} // namespace vantrel
