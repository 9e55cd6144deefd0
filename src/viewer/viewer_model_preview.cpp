/*
 * Reads chosen messages again from their mailboxes and keeps track of what the preview should
 * show. KeepChoice compares the current row and its readiness with what it last saw and moves the
 * version on when either differs. PreviewCurrent then gives the message, or the reason why there
 * is none.
 */
#include "viewer/viewer_model.h"

#include <algorithm>

namespace vantrel {

bool ViewerModel::MessageBytes(uint32_t id, std::string* bytes)
{
    MessageSource& source = *sources_[rows_[id].mailbox];
    if (!source.IsOpen()) {
        return false;
    }
    source.Read(rows_[id].head, bytes);
    return true;
}

std::unique_ptr<PreviewedMessage> ViewerModel::Preview(uint32_t id, std::string_view charset, std::string* note)
{
    const MessageRow& row = rows_[id];
    const OpenMailbox& mailbox = mailboxes_[row.mailbox];
    note->clear();
    std::string bytes;
    if (!MessageBytes(id, &bytes)) {
        *note = mailbox.read ? mailbox.name + " " + mailbox.problem
                             : "This message can be shown once its mailbox has been read.";
        return nullptr;
    }
    // Asked after the bytes were read; a changed mailbox takes precedence over an incomplete
    // message, as there is one note for both.
    if (sources_[row.mailbox]->Changed()) {
        *note = mailbox.name
            + " has been changed by another program since it was read; open it again to see it as it is now.";
    } else if (row.incomplete) {
        *note = "This message is incomplete: its chain breaks off in the mailbox.";
    }
    return std::make_unique<PreviewedMessage>(std::move(bytes), charset);
}

std::optional<uint32_t> ViewerModel::Current() const
{
    // A chosen row that is not among the shown ones has no place and so is not current.
    return choice_.Place() ? choice_.Chosen() : std::nullopt;
}

void ViewerModel::Choose(size_t place)
{
    if (place < shown_.size()) {
        choice_.Choose(shown_[place]);
        KeepChoice();
    }
}

// True when what the preview shows has changed since it was last asked.
bool ViewerModel::KeepChoice()
{
    const bool settled = !Reading() && !Searching();
    choice_.Keep(shown_, settled);
    const std::optional<uint32_t> current = Current();
    // A row chosen while its mailbox is still being read moves the version twice: once for the
    // choice, and again when the mailbox has been read and the message can be shown.
    const bool ready = current ? mailboxes_[rows_[*current].mailbox].read : settled;
    if (current == previewed_ && ready == previewReady_) {
        return false;
    }
    previewed_ = current;
    previewReady_ = ready;
    ++previewVersion_;
    return true;
}

std::string ViewerModel::WhyNothingShown() const
{
    if (mailboxes_.empty()) {
        return {};
    }
    // Under a filter an empty list says nothing about the mailbox, so the search is answered for
    // first.
    if (Filtered()) {
        if (Searching()) {
            return "Searching the messages...";
        }
        return shown_.empty() ? "No message matches the search." : "No message is chosen.";
    }
    if (!shown_.empty()) {
        return "No message is chosen.";
    }
    const OpenMailbox& mailbox = mailboxes_[static_cast<size_t>(store_ ? selected_ : 0)];
    if (!mailbox.read) {
        return "Reading " + mailbox.name + "...";
    }
    return mailbox.problem.empty() ? mailbox.name + " holds no messages." : mailbox.name + ": " + mailbox.problem;
}

std::unique_ptr<PreviewedMessage> ViewerModel::PreviewCurrent(std::string_view charset, std::string* note)
{
    if (std::optional<uint32_t> current = Current()) {
        return Preview(*current, charset, note);
    }
    *note = WhyNothingShown();
    return nullptr;
}

std::vector<uint32_t> ViewerModel::ChosenIds(const std::vector<size_t>& selected) const
{
    std::vector<uint32_t> ids;
    for (size_t place : selected) {
        // Places past the end are skipped: with shown ids 5, 2, 9, the places 2, 0 and 7 give 9
        // and 5, sorted to 5, 9.
        if (place < shown_.size()) {
            ids.push_back(shown_[place]);
        }
    }
    if (ids.empty() && Current()) {
        ids.push_back(*Current());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<uint32_t> ViewerModel::ShownIds() const
{
    std::vector<uint32_t> ids = shown_;
    // Ids are given out mailbox by mailbox in the order of the heads, so sorting them undoes the
    // column sort.
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace vantrel
