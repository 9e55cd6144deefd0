#pragma once

#include "engine/file_api.h"
#include "viewer/message_choice.h"
#include "viewer/message_row.h"
#include "viewer/message_saving.h"
#include "viewer/message_search.h"
#include "viewer/message_source.h"
#include "viewer/previewed_message.h"
#include "viewer/viewer_inbox.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {

// One mailbox of what is open, as the store's pane shows it (named apart from the
// destinations' MailboxEntry: one name, one type, in the whole program).
struct OpenMailbox {
    std::string path;
    std::string name;
    uint32_t count = 0;
    bool read = false; // its reading has ended
    std::string problem; // why it could not be read; empty when it could
};

// What an Update changed, for the views to draw again.
enum ViewerChange : unsigned {
    kRowsChanged = 1,
    kMailboxesChanged = 2,
    kStatusChanged = 4,
    kChoiceChanged = 8, // what the preview shows: PreviewVersion has moved on
};

// The viewer without its toolkit: what is open, the rows of its messages, the order, the
// search, and the messages read again for the preview. Reading and searching run on threads
// of their own, which hand what they find over; the views call everything else on their own
// thread, and Update whenever `wake` has been called (from any thread).
class ViewerModel {
public:
    using Wake = std::function<void()>;

    ViewerModel(FileApi& files, Wake wake);
    ~ViewerModel();

    ViewerModel(const ViewerModel&) = delete;
    ViewerModel& operator=(const ViewerModel&) = delete;

    // Opens a mailbox file, or a folder as a mail store of mailboxes; what was open closes.
    // False, with Progress() saying why, when there is nothing to read.
    bool Open(const std::string& path);
    void StopReading();
    bool Reading() const { return reading_.joinable(); }
    // Takes in what the threads have found; a set of ViewerChange.
    unsigned Update();

    const std::string& Title() const { return title_; }
    // What is being done, or what went wrong; empty when nothing is.
    const std::string& Progress() const { return progress_; }
    // "N messages", or "M of N shown" while filtered.
    std::string CountStatus() const;

    bool IsStore() const { return store_; }
    const std::vector<OpenMailbox>& Mailboxes() const { return mailboxes_; }
    int SelectedMailbox() const { return selected_; }
    void SelectMailbox(int mailbox);

    size_t ShownCount() const { return shown_.size(); }
    uint32_t ShownId(size_t i) const { return shown_[i]; }
    const MessageRow& Row(uint32_t id) const { return rows_[id]; }
    // The shown rows' place of `id`, if it is shown.
    std::optional<size_t> ShownPlace(uint32_t id) const;
    void SortBy(std::optional<Column> column, bool ascending);

    // The row the list shows as chosen and the preview shows: the one chosen, while it is shown.
    std::optional<uint32_t> Current() const;
    std::optional<size_t> CurrentPlace() const { return choice_.Place(); }
    // The user chose the shown row at `place`.
    void Choose(size_t place);
    // Moves on whenever what the preview shows changes: another row, its mailbox read, or why
    // nothing is shown.
    uint64_t PreviewVersion() const { return previewVersion_; }
    // The current row's message, as Preview reads it; null, with `*note` saying why, when there
    // is none or it cannot be read.
    std::unique_ptr<PreviewedMessage> PreviewCurrent(std::string_view charset, std::string* note);
    std::optional<Column> SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return ascending_; }

    // Filters the list on the text, in every message's addresses, subject and body; empty
    // shows every message again. Results come in as the search finds them.
    void Search(const std::string& text);
    bool Searching() const { return !searches_.empty(); }
    bool Filtered() const { return !needle_.empty(); }

    // The message of row `id`, read again from its mailbox; null, with `*note` saying why, when
    // it cannot be read. `*note` also says when the message or the mailbox is not as it was.
    std::unique_ptr<PreviewedMessage> Preview(uint32_t id, std::string_view charset, std::string* note);
    // The bytes of row `id` as stored; false when its mailbox cannot be read now.
    bool MessageBytes(uint32_t id, std::string* bytes);

    // The rows a command on the chosen messages acts on, in the mailbox's order: those selected
    // in the list (`selected`: places among the shown rows), else the current row.
    std::vector<uint32_t> ChosenIds(const std::vector<size_t>& selected) const;
    // Every shown row, in the mailbox's order: what "Save all shown" saves.
    std::vector<uint32_t> ShownIds() const;

    // Saves rows `ids` into the choice's folder, as a run writes messages.
    SaveOutcome SaveMessages(const std::vector<uint32_t>& ids, const SaveChoice& choice);
    // Writes row `id` as a new .eml file in `folder`, for a mail program to open; the file is
    // removed again when the model ends. Its path, or empty with `*error` set.
    std::string WriteTemporaryMessage(uint32_t id, const std::string& folder, FileError* error);

private:
    class Listener;

    void Close();
    void StartReading();
    void TakeHeads(uint32_t mailbox, const std::vector<uint32_t>& heads);
    void TakeEnded(uint32_t mailbox, const RunResult& result);
    void FeedSearch(uint32_t mailbox);
    void StopSearch();
    void Arrange();
    bool RowShown(uint32_t id) const;
    bool KeepChoice();
    std::string WhyNothingShown() const;

    FileApi& files_;
    ViewerInbox inbox_;
    std::string title_;
    std::string progress_;
    bool store_ = false;
    std::vector<OpenMailbox> mailboxes_;
    std::vector<std::unique_ptr<MessageSource>> sources_;
    std::vector<uint32_t> firstRow_; // per mailbox, the id of its first row
    int selected_ = 0;
    std::vector<MessageRow> rows_;
    std::vector<uint32_t> shown_;
    std::optional<Column> sortColumn_;
    bool ascending_ = true;
    std::string needle_;
    MessageChoice choice_;
    uint64_t previewVersion_ = 0;
    std::optional<uint32_t> previewed_; // what the version was moved on for
    bool previewReady_ = false;
    std::vector<char> matched_;
    std::unique_ptr<SearchFeed> feed_;
    std::unique_ptr<Listener> listener_;
    std::vector<std::string> temporaries_;
    std::jthread reading_;
    std::vector<std::jthread> searches_; // the search runs on each core
    int searchesLeft_ = 0;
};

} // namespace vantrel
