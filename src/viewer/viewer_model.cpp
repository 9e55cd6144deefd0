/*
 * Keeps the rows of the open mailboxes and derives from them the filtered, sorted list that the
 * views show. One thread reads the mailboxes in turn and up to four search them; they post to the
 * inbox, and Update applies the findings on the views' thread, so the rows need no lock. A row's
 * id is its index in rows_, and matched_ runs parallel to it. Mailboxes reach the search through
 * FeedSearch once their reading has ended. Whatever changes the rows, the filter or the order ends
 * in Arrange, which builds shown_ anew.
 */
#include "viewer/viewer_model.h"

#include "front/run_texts.h"
#include "front/store_files.h"
#include "mail/mime_message.h"
#include "viewer/mailbox_reading.h"
#include "viewer/viewer_texts.h"

#include <algorithm>

namespace vantrel {

// Hands what the reading finds to the inbox, on the reading's thread.
class ViewerModel::Listener final : public ReadingListener {
public:
    explicit Listener(ViewerInbox& inbox)
        : inbox_(inbox)
    {
    }

    void HeadsFound(uint32_t mailbox, std::span<const uint32_t> heads) override
    {
        // The findings wait in the inbox after this call returns, so they need a copy of the heads
        // of their own.
        std::vector<uint32_t> copy(heads.begin(), heads.end());
        inbox_.Post([&](ViewerFindings& found) { found.heads.emplace_back(mailbox, std::move(copy)); });
    }
    void MessageRead(MessageRow row) override
    {
        inbox_.Post([&](ViewerFindings& found) { found.rows.push_back(std::move(row)); });
    }
    void Progress(uint32_t mailbox, Phase phase, int perMille) override
    {
        // Each report replaces the one before it, unlike heads and rows, which pile up until the
        // next Take.
        inbox_.Post([&](ViewerFindings& found) { found.progress = { true, mailbox, phase, perMille }; });
    }

private:
    ViewerInbox& inbox_;
};

namespace {

    std::string BaseName(const std::string& path)
    {
        std::string trimmed = path;
        // Trailing separators go first, so that "/mail/store/" gives "store" and not an empty
        // name.
        while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) {
            trimmed.pop_back();
        }
        size_t slash = trimmed.find_last_of("/\\");
        return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    }

} // namespace

ViewerModel::ViewerModel(FileApi& files, Wake wake)
    : files_(files)
    , inbox_(std::move(wake))
    , title_(ViewerTitle({}))
    , listener_(std::make_unique<Listener>(inbox_))
{
}

ViewerModel::~ViewerModel()
{
    // Joins the threads before any member goes. The temporary files are removed only here, not in
    // Close, so they outlast the opening of another mailbox.
    Close();
    for (const std::string& path : temporaries_) {
        files_.Remove(path);
    }
}

void ViewerModel::Close()
{
    StopSearch();
    StopReading();
    // Drops what the threads posted before they were joined. Left in the inbox, it would reach the
    // next Update with mailbox numbers and row ids of what has just been closed.
    inbox_.Take();
    mailboxes_.clear();
    sources_.clear();
    firstRow_.clear();
    rows_.clear();
    shown_.clear();
    matched_.clear();
    needle_.clear();
    selected_ = 0;
    store_ = false;
    progress_.clear();
    choice_.Reset();
    KeepChoice();
}

bool ViewerModel::Open(const std::string& path)
{
    // What was open is gone even when this call then fails; the title already names the new path.
    Close();
    title_ = ViewerTitle(BaseName(path));
    Entry entry = files_.Inspect(path);
    std::vector<std::string> paths { path };
    if (entry.kind == EntryKind::Folder) {
        std::vector<std::string> names;
        FileError error = FileError::None;
        if (!StoreMailboxes(files_, path, &names, &error)) {
            progress_ = BaseName(path) + ": " + FileErrorText(error);
            return false;
        }
        if (names.empty()) {
            progress_ = BaseName(path) + ": no mailbox file (*.dbx) in this folder";
            return false;
        }
        paths.clear();
        for (const std::string& name : names) {
            paths.push_back(JoinPath(path, name));
        }
        store_ = true;
    }
    // mailboxes_, sources_ and firstRow_ grow together: one index is the mailbox's number in all
    // three, in its rows and in the findings of the reading.
    for (const std::string& mailbox : paths) {
        mailboxes_.push_back(OpenMailbox { mailbox, BaseName(mailbox), 0, false, {} });
        sources_.push_back(std::make_unique<MessageSource>(files_));
        firstRow_.push_back(0);
    }
    StartReading();
    return true;
}

void ViewerModel::StartReading()
{
    std::vector<std::string> paths;
    for (const OpenMailbox& mailbox : mailboxes_) {
        paths.push_back(mailbox.path);
    }
    // The thread works on its own copy of the paths, since mailboxes_ is changed by Update on the
    // views' thread.
    reading_ = std::jthread([this, paths = std::move(paths)](std::stop_token stop) {
        for (uint32_t i = 0; i < paths.size(); ++i) {
            // The loop does not look at the stop itself: ReadMailbox is given the token, and each
            // mailbox posts its result even after a stop.
            RunResult result = ReadMailbox(files_, paths[i], i, *listener_, stop);
            inbox_.Post([&](ViewerFindings& found) { found.ended.emplace_back(i, result); });
        }
        inbox_.Post([](ViewerFindings& found) { found.readingDone = true; });
    });
}

void ViewerModel::StopReading()
{
    if (reading_.joinable()) {
        reading_.request_stop();
        reading_.join();
    }
}

unsigned ViewerModel::Update()
{
    ViewerFindings found = inbox_.Take();
    unsigned changes = 0;
    // Heads come first: one Take can hold a mailbox's heads together with its rows and matches,
    // and TakeHeads sets the firstRow_ and makes the entries that those index.
    for (const auto& [mailbox, heads] : found.heads) {
        TakeHeads(mailbox, heads);
        changes |= kRowsChanged | kMailboxesChanged;
    }
    for (MessageRow& row : found.rows) {
        uint32_t id = firstRow_[row.mailbox] + row.index;
        rows_[id] = std::move(row);
        changes |= kRowsChanged;
    }
    if (found.progress.moved) {
        const OpenMailbox& mailbox = mailboxes_[found.progress.mailbox];
        progress_ = ReadingText(mailbox.name, found.progress.phase, found.progress.perMille);
        changes |= kStatusChanged;
    }
    for (const auto& [mailbox, result] : found.ended) {
        TakeEnded(mailbox, result);
        changes |= kMailboxesChanged | kStatusChanged;
    }
    if (found.readingDone) {
        if (reading_.joinable()) { // StopReading has joined it already
            // readingDone is the last thing the thread posts, so this waits only for it to return.
            reading_.join();
        }
        reading_ = {};
        if (feed_) {
            // Comes after the ended mailboxes above, whose TakeEnded may still add batches to the
            // feed.
            feed_->Close();
        }
        changes |= kStatusChanged;
    }
    for (uint32_t id : found.matches) {
        matched_[id] = 1;
        changes |= kRowsChanged;
    }
    // With four threads, three reports leave 1 and the search goes on; the fourth brings it to 0.
    searchesLeft_ -= found.searchesDone;
    if (found.searchesDone != 0 && searchesLeft_ <= 0) {
        searches_.clear(); // each has ended, or is about to
        changes |= kStatusChanged;
    }
    // Once for the whole batch, since Arrange goes over every row.
    if ((changes & kRowsChanged) != 0) {
        Arrange();
    }
    return KeepChoice() ? changes | kChoiceChanged : changes;
}

void ViewerModel::TakeHeads(uint32_t mailbox, const std::vector<uint32_t>& heads)
{
    // A mailbox's rows lie in one block: after a first mailbox of 300 messages, a second with 50
    // gets the ids 300 to 349.
    firstRow_[mailbox] = static_cast<uint32_t>(rows_.size());
    mailboxes_[mailbox].count = static_cast<uint32_t>(heads.size());
    rows_.reserve(rows_.size() + heads.size());
    for (uint32_t i = 0; i < heads.size(); ++i) {
        // A placeholder that holds just the row's place and head until MessageRead delivers the
        // full row.
        MessageRow row;
        row.mailbox = mailbox;
        row.index = i;
        row.head = heads[i];
        rows_.push_back(std::move(row));
    }
    // New rows start unmatched, so under a filter they stay hidden until the search reports them.
    matched_.resize(rows_.size(), 0);
}

void ViewerModel::TakeEnded(uint32_t mailbox, const RunResult& result)
{
    OpenMailbox& entry = mailboxes_[mailbox];
    entry.read = true;
    // The later checks overwrite this text, so the last problem found is the one shown.
    entry.problem = ReadingProblem(result);
    if (result.mailboxChanged) {
        entry.problem = "changed by another program while it was read; open it again";
    }
    if (result.status == RunStatus::Finished) {
        FileError error = FileError::None;
        if (!sources_[mailbox]->Open(entry.path, &error)) {
            entry.problem = "cannot be read again: " + FileErrorText(error);
        }
    }
    progress_ = entry.problem.empty() ? std::string() : entry.name + ": " + entry.problem;
    // Must follow the opening of the source above: FeedSearch passes over a mailbox whose source
    // is not open.
    FeedSearch(mailbox);
}

void ViewerModel::FeedSearch(uint32_t mailbox)
{
    if (!feed_ || !sources_[mailbox]->IsOpen()) {
        return;
    }
    // In parts, so that every search thread has its share of a large mailbox.
    constexpr uint32_t kPart = 1024;
    for (uint32_t first = 0; first < mailboxes_[mailbox].count; first += kPart) {
        SearchBatch batch { mailboxes_[mailbox].path, {}, {} };
        // The last part may be short: 2500 messages go out as 1024, 1024 and 452. The row ids
        // travel with the heads, so a match comes back as an id.
        for (uint32_t i = first; i < std::min(first + kPart, mailboxes_[mailbox].count); ++i) {
            batch.rows.push_back(firstRow_[mailbox] + i);
            batch.heads.push_back(rows_[firstRow_[mailbox] + i].head);
        }
        feed_->Add(std::move(batch));
    }
}

void ViewerModel::Search(const std::string& text)
{
    // The old threads must be gone before needle_, matched_ and feed_ are set for the new text.
    StopSearch();
    needle_ = FoldForSearch(text);
    std::fill(matched_.begin(), matched_.end(), 0);
    if (!needle_.empty()) {
        choice_.Hold();
        feed_ = std::make_unique<SearchFeed>();
        for (uint32_t mailbox = 0; mailbox < mailboxes_.size(); ++mailbox) {
            // Mailboxes still being read are fed by TakeEnded when their reading ends.
            if (mailboxes_[mailbox].read) {
                FeedSearch(mailbox);
            }
        }
        // With no reading under way nothing more will be added; otherwise Update closes the feed
        // when the reading is done.
        if (!Reading()) {
            feed_->Close();
        }
        SearchFound found = [this](std::vector<uint32_t> rows, bool done) {
            // Matches and the done mark go in one post, so Update cannot count a thread as
            // finished before it has that thread's last matches.
            inbox_.Post([&](ViewerFindings& findings) {
                findings.matches.insert(findings.matches.end(), rows.begin(), rows.end());
                findings.searchesDone += done ? 1 : 0;
            });
        };
        // hardware_concurrency returns 0 when the number is unknown, which becomes 1 here; 16
        // becomes 4.
        searchesLeft_ = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
        for (int i = 0; i < searchesLeft_; ++i) {
            searches_.emplace_back([this, found, text](std::stop_token stop) {
                // feed_ is read on the search thread, so it may be replaced only after these
                // threads have been joined.
                SearchMessages(files_, text, *feed_, found, std::move(stop));
            });
        }
    }
    Arrange();
}

void ViewerModel::StopSearch()
{
    // All are asked to stop before the first is joined, so they wind down side by side.
    for (std::jthread& search : searches_) {
        search.request_stop();
    }
    searches_.clear(); // each joins as it goes
    searchesLeft_ = 0;
    feed_.reset();
    // Comes after the joins, when no thread can post again; otherwise old matches could mark rows
    // for the next search.
    inbox_.DropSearch();
}

void ViewerModel::SelectMailbox(int mailbox)
{
    // With three mailboxes 7 becomes 2; with none the upper bound stays 0, not -1.
    const int selected = std::clamp(mailbox, 0, std::max(0, static_cast<int>(mailboxes_.size()) - 1));
    if (selected != selected_) {
        choice_.Reset();
    }
    selected_ = selected;
    Arrange();
}

void ViewerModel::SortBy(std::optional<Column> column, bool ascending)
{
    sortColumn_ = column;
    ascending_ = ascending;
    Arrange();
}

bool ViewerModel::RowShown(uint32_t id) const
{
    const MessageRow& row = rows_[id];
    // The selected mailbox counts only in a store. matched_ covers the rows of all mailboxes, so
    // selecting another one needs no new search.
    return (!store_ || static_cast<int>(row.mailbox) == selected_) && (needle_.empty() || matched_[id] != 0);
}

void ViewerModel::Arrange()
{
    shown_.clear();
    // Goes by id, so without a sort column the rows stand in the mailbox's order.
    for (uint32_t id = 0; id < rows_.size(); ++id) {
        if (RowShown(id)) {
            shown_.push_back(id);
        }
    }
    if (sortColumn_) {
        Column column = *sortColumn_;
        std::stable_sort(shown_.begin(), shown_.end(), [&](uint32_t a, uint32_t b) {
            // Descending swaps the arguments instead of negating the result: equal rows still
            // compare as equal, and the stable sort leaves them in id order both ways.
            return ascending_ ? RowBefore(rows_[a], rows_[b], column) : RowBefore(rows_[b], rows_[a], column);
        });
    }
    KeepChoice();
}

std::optional<size_t> ViewerModel::ShownPlace(uint32_t id) const
{
    auto found = std::find(shown_.begin(), shown_.end(), id);
    return found == shown_.end() ? std::nullopt : std::optional<size_t>(found - shown_.begin());
}

std::string ViewerModel::CountStatus() const
{
    size_t total = 0;
    for (uint32_t id = 0; id < rows_.size(); ++id) {
        // Counts the rows of the selected mailbox, or of all when this is no store, whether or not
        // the filter shows them.
        total += !store_ || static_cast<int>(rows_[id].mailbox) == selected_ ? 1 : 0;
    }
    std::string text = CountText(total, shown_.size(), Filtered());
    return Searching() ? text + " (searching)" : text;
}

SaveOutcome ViewerModel::SaveMessages(const std::vector<uint32_t>& ids, const SaveChoice& choice)
{
    SaveOutcome total { true, 0, {} };
    // Each mailbox has a source of its own, so the ids are saved in one group per mailbox.
    for (uint32_t mailbox = 0; mailbox < mailboxes_.size(); ++mailbox) {
        std::vector<const MessageRow*> rows;
        for (uint32_t id : ids) {
            if (rows_[id].mailbox == mailbox) {
                rows.push_back(&rows_[id]);
            }
        }
        if (rows.empty()) {
            continue;
        }
        if (!sources_[mailbox]->IsOpen()) {
            // Ends the whole save; the count still includes what earlier mailboxes have saved.
            return SaveOutcome { false, total.saved, mailboxes_[mailbox].name + " cannot be read now" };
        }
        // Qualified because the member of the same name hides the free function.
        SaveOutcome one = vantrel::SaveMessages(files_, *sources_[mailbox], mailboxes_[mailbox].path, rows, choice);
        total.ok = total.ok && one.ok;
        total.saved += one.saved;
        total.text = total.text.empty() ? one.text : total.text + "; " + one.text;
    }
    return total;
}

std::string ViewerModel::WriteTemporaryMessage(uint32_t id, const std::string& folder, FileError* error)
{
    std::string bytes;
    if (!MessageBytes(id, &bytes)) {
        *error = FileError::NotFound;
        return {};
    }
    std::string name = "mail_" + std::to_string(rows_[id].index) + ".eml";
    std::string saved = SaveNewFile(files_, folder, name, bytes, error);
    if (saved.empty()) {
        return {};
    }
    // Built from the name SaveNewFile returned, and noted only on success, so the destructor
    // removes just files written here.
    temporaries_.push_back(JoinPath(folder, saved));
    return temporaries_.back();
}

} // namespace vantrel
