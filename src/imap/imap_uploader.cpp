/*
 * Uploads messages to one folder, using a saved record and searches on the server to avoid storing
 * a message again when a run is repeated. Start loads the record, connects and selects the folder.
 * Add settles messages that are there already and queues the rest; Flush saves the batch as Sent,
 * sends it and, after a broken connection, searches before sending again. Finish flushes what is
 * left and logs out. GiveUp sets failed_, after which Add and Finish only return errors, and
 * messages without an answer keep the outcome NotSent.
 */
#include "imap/imap_uploader.h"

#include "imap/message_facts.h"

#include <algorithm>
#include <thread>

namespace vantrel {
namespace {

    // Only these two can change by waiting; a refused login or a bad certificate would fail the
    // same way again.
    bool WorthAnotherTry(const ImapError& error)
    {
        return error.kind == ImapErrorKind::Dropped || error.kind == ImapErrorKind::Connect;
    }

    // The folder's levels joined by the server's delimiter; a delimiter inside a level becomes '_'.
    std::string ServerFolderName(const std::string& folder, const std::string& delimiter)
    {
        if (delimiter.empty() || delimiter == "/")
            return folder;
        std::string name = folder;
        // The order matters. With the delimiter ".", "a.b/c" becomes "a_b/c" and then "a_b.c"; the
        // other way round, the new dots would turn into '_' too.
        std::replace(name.begin(), name.end(), delimiter[0], '_');
        std::replace(name.begin(), name.end(), '/', delimiter[0]);
        return name;
    }

} // namespace

ImapUploader::ImapUploader(UploadSettings settings, ImapConnector connector, UploadRecord& record)
    : settings_(std::move(settings))
    , connector_(std::move(connector))
    , record_(record)
{
}

ImapError ImapUploader::Connect()
{
    // The session holds a reference to the transport, so it has to go first.
    session_.reset();
    transport_.reset();
    if (ImapError error = connector_(&transport_))
        return error;
    // A new session knows no capabilities and has UTF-8 off, so both commands are repeated on
    // every connection.
    session_ = std::make_unique<ImapSession>(*transport_);
    if (ImapError error = session_->Capability())
        return error;
    if (ImapError error = session_->EnableUtf8())
        return error;
    return PrepareFolder();
}

ImapError ImapUploader::PrepareFolder()
{
    std::string delimiter;
    if (ImapError error = session_->Delimiter(&delimiter))
        return error;
    const std::string name = settings_.account.folder.empty() ? "INBOX" : settings_.account.folder;
    // Worked out anew after each connect, since the encoding depends on what this session enabled.
    const auto argument = session_->FolderArgument(ServerFolderName(name, delimiter));
    if (!argument)
        return MakeImapError(ImapErrorKind::BadAddress, "the folder's name cannot be sent to the server");
    folderArgument_ = *argument;
    bool exists = false;
    if (ImapError error = session_->Exists(folderArgument_, &exists))
        return error;
    if (!exists) {
        if (ImapError error = session_->Create(folderArgument_))
            return error;
    }
    if (ImapError error = session_->Select(folderArgument_, &selected_))
        return error;
    // "\*" means that clients may store keywords of their own, so either flag lets the $Incomplete
    // keyword be kept.
    keywords_ = std::any_of(selected_.permanentFlags.begin(), selected_.permanentFlags.end(),
        [](const std::string& flag) { return flag == "\\*" || flag == "$Incomplete"; });
    return {};
}

// Connects again after growing pauses. The counter belongs to the caller, so the limit holds
// across several breaks within one operation and not for each break.
ImapError ImapUploader::Reconnect(int* tries)
{
    for (;;) {
        if (*tries >= settings_.retries)
            return MakeImapError(ImapErrorKind::Dropped, "the connection broke and could not be made again");
        // The pause doubles with each try: 1, 2, then 4 times firstPause, up to 1024 times from
        // the eleventh try on.
        std::this_thread::sleep_for(settings_.firstPause * (1 << std::min(*tries, 10)));
        ++*tries;
        ImapError error = Connect();
        if (!error || !WorthAnotherTry(error))
            return error;
    }
}

ImapError ImapUploader::Start()
{
    if (ImapError error = record_.Load())
        return GiveUp(error);
    ImapError error = Connect();
    int tries = 0;
    if (error && WorthAnotherTry(error))
        error = Reconnect(&tries);
    if (error)
        return GiveUp(error);
    // UIDs hold only under one UIDVALIDITY. A recorded 7 against the server's 9 means another
    // folder, while a recorded 0 means that none was noted yet. selected_ was filled by Connect,
    // so this cannot move further up.
    const bool otherFolder = record_.UidValidity() != 0 && record_.UidValidity() != selected_.uidValidity;
    // Without a record of this folder, what is there already may be ours: every message is looked for.
    searchUnrecorded_ = (record_.Empty() || otherFolder) && selected_.exists > 0;
    if (otherFolder)
        record_.Clear(); // the folder was made anew: what the record says went up may be gone
    record_.SetUidValidity(selected_.uidValidity);
    return {};
}

// *entry may be set even when the result is false, as for a known key whose bytes have changed;
// such a message counts as new. The digest is computed only when the sizes agree.
bool ImapUploader::Recorded(const UploadMessage& message, const RecordEntry** entry) const
{
    *entry = record_.Find(message.key);
    return *entry != nullptr && (*entry)->size == message.bytes.size()
        && (*entry)->digest == MessageDigestText(message.bytes);
}

void ImapUploader::Settle(const Pending& pending, UploadResult result, uint64_t uid, std::string serverText)
{
    UploadOutcome& outcome = outcomes_[pending.outcome];
    outcome.result = result;
    outcome.uid = uid;
    outcome.serverText = std::move(serverText);
    if (result == UploadResult::Uploaded || result == UploadResult::AlreadyThere) {
        RecordEntry entry { RecordEntry::State::Uploaded, pending.message.bytes.size(),
            MessageDigestText(pending.message.bytes), uid };
        record_.Set(pending.message.key, std::move(entry));
    } else if (result == UploadResult::Refused) {
        // Flush had marked the message as Sent. Without this, a later run would search for a
        // message the server never took.
        record_.Forget(pending.message.key);
    }
}

ImapError ImapUploader::Add(UploadMessage message)
{
    // Made before the check for failure, so a message added after the upload stopped still has its
    // outcome. The key is copied here because the next line moves the message away.
    outcomes_.push_back(UploadOutcome { message.key, UploadResult::NotSent, 0, {} });
    // An index stays right while outcomes_ grows; a pointer might not.
    Pending pending { std::move(message), outcomes_.size() - 1 };
    if (failed_)
        return MakeImapError(ImapErrorKind::Dropped, "the upload stopped earlier");
    const RecordEntry* entry = nullptr;
    const bool recorded = Recorded(pending.message, &entry);
    if (recorded && entry->state == RecordEntry::State::Uploaded && !searchUnrecorded_) {
        Settle(pending, UploadResult::AlreadyThere, entry->uid, {});
        return {};
    }
    // Sent means that an earlier attempt was saved but its answer was not, so the message may be
    // on the server. A message with no matching entry goes straight to the batch unless
    // searchUnrecorded_ is set.
    if ((recorded && entry->state == RecordEntry::State::Sent) || searchUnrecorded_) {
        bool found = false;
        uint64_t uid = 0;
        if (ImapError error = FindOnServer(pending.message, &found, &uid))
            return GiveUp(error);
        if (found) {
            Settle(pending, UploadResult::AlreadyThere, uid, {});
            return {};
        }
    }
    batchBytes_ += pending.message.bytes.size();
    batch_.push_back(std::move(pending));
    // Either limit is enough: with batchMessages at 3, the third queued message sends the batch
    // however small it is.
    if (batch_.size() >= settings_.batchMessages || batchBytes_ >= settings_.batchBytes)
        return Flush();
    return {};
}

ImapError ImapUploader::FindOnServer(const UploadMessage& message, bool* found, uint64_t* uid)
{
    const MessageFacts facts = ReadMessageFacts(message.bytes);
    const std::string criteria = SearchCriteria(facts);
    std::vector<uint64_t> uids;
    int tries = 0;
    for (;;) {
        // session_ is null when the connector failed during the last Connect. Treating that as
        // Dropped leads into Reconnect below.
        ImapError error
            = session_ ? session_->Search(criteria, &uids) : MakeImapError(ImapErrorKind::Dropped, "no connection");
        // A Message-ID is taken as proof enough. Without one, the search may hit other messages,
        // so their headers are compared, and a break during that repeats the search as well.
        if (!error && facts.messageId.empty())
            error = KeepSameHeader(message, &uids);
        if (!error)
            break;
        if (!WorthAnotherTry(error))
            return error;
        if (ImapError again = Reconnect(&tries))
            return again;
    }
    *found = !uids.empty();
    *uid = uids.empty() ? 0 : uids.front();
    return {};
}

ImapError ImapUploader::KeepSameHeader(const UploadMessage& message, std::vector<uint64_t>* uids)
{
    // Date and size alone may find another message; its header tells.
    constexpr size_t kMostCompared = 64;
    // Limits what is fetched: of 200 hits, the first 64 are compared.
    if (uids->size() > kMostCompared)
        uids->resize(kMostCompared);
    std::vector<std::pair<uint64_t, std::string>> headers;
    if (ImapError error = session_->FetchHeaders(*uids, &headers))
        return error;
    // Emptied only now, because FetchHeaders needed the list; it is then refilled with the UIDs
    // whose header matches.
    uids->clear();
    for (const auto& [uid, header] : headers) {
        if (SameHeader(header, message.bytes))
            uids->push_back(uid);
    }
    return {};
}

ImapError ImapUploader::SendBatch()
{
    // Built in the order of batch_, so that answers[i] belongs to batch_[i] below.
    std::vector<AppendItem> items;
    for (const Pending& pending : batch_) {
        items.push_back(AppendItem { pending.message.bytes, settings_.seen, pending.message.incomplete,
            ReadMessageFacts(pending.message.bytes).date });
    }
    std::vector<AppendAnswer> answers;
    AppendPipeline pipeline(*session_, folderArgument_, keywords_, settings_.batchMessages);
    const ImapError error = pipeline.Run(items, &answers);
    // Answers are settled even when Run failed, since a break can come after some of them. Only
    // the unanswered stay in batch_, for Flush to look up and send again.
    std::vector<Pending> unanswered;
    for (size_t i = 0; i < batch_.size(); ++i) {
        if (!answers[i].answered)
            unanswered.push_back(std::move(batch_[i]));
        else if (answers[i].stored)
            Settle(batch_[i], UploadResult::Uploaded, answers[i].uid, {});
        else
            Settle(batch_[i], UploadResult::Refused, 0, answers[i].serverText);
    }
    batch_ = std::move(unanswered);
    return error;
}

ImapError ImapUploader::ResolveBatch()
{
    // Settles what the server stored before the break and keeps only the rest, so the next
    // SendBatch does not send a stored message twice.
    std::vector<Pending> missing;
    for (Pending& pending : batch_) {
        bool found = false;
        uint64_t uid = 0;
        if (ImapError error = FindOnServer(pending.message, &found, &uid))
            return error;
        if (found)
            Settle(pending, UploadResult::AlreadyThere, uid, {});
        else
            missing.push_back(std::move(pending));
    }
    batch_ = std::move(missing);
    return {};
}

ImapError ImapUploader::Flush()
{
    if (batch_.empty())
        return {};
    // Saved before the first byte is sent. If the program ends during the send, the next run finds
    // Sent and searches; without the entry it would send the message again.
    for (const Pending& pending : batch_) {
        record_.Set(pending.message.key,
            RecordEntry {
                RecordEntry::State::Sent, pending.message.bytes.size(), MessageDigestText(pending.message.bytes), 0 });
    }
    if (ImapError error = record_.Save())
        return GiveUp(error);
    // One counter serves all rounds, so a connection that keeps breaking in mid-batch still comes
    // to an end.
    int tries = 0;
    ImapError error = SendBatch();
    while (error && WorthAnotherTry(error) && tries < settings_.retries) {
        // The unanswered ones may be on the server already: look before sending them again.
        error = Reconnect(&tries);
        if (!error)
            error = ResolveBatch();
        if (!error)
            error = SendBatch();
    }
    // Saved even after a failed send, so that messages already answered are not lost from the
    // record. If both fail, the send's error is the one returned.
    const ImapError saved = record_.Save();
    batchBytes_ = 0;
    if (error)
        return GiveUp(error);
    return saved ? GiveUp(saved) : ImapError {};
}

ImapError ImapUploader::GiveUp(ImapError error)
{
    failed_ = true;
    // The dropped messages keep the Sent entries that Flush made, so a later run can look for
    // them.
    batch_.clear();
    return error;
}

ImapError ImapUploader::Finish()
{
    if (failed_)
        return MakeImapError(ImapErrorKind::Dropped, "the upload stopped earlier");
    // Sends the last batch, which may not have reached either limit.
    if (ImapError error = Flush())
        return error;
    if (session_)
        session_->Logout();
    return {};
}

} // namespace vantrel
