/*
 * Sends each mailbox's messages to a folder of an IMAP account. Prepare opens a resume record and
 * starts an uploader for one server folder. The sink gathers a message in memory and gives it to
 * Hand at its end, which passes it to the uploader under a key. EndMailbox finishes the uploader
 * and turns its outcomes into notes, finding each message's label by that key. The first error
 * stays in failure_: later messages of that mailbox are still read but no longer sent.
 */
#include "output/imap_destination.h"

#include "engine/eml_sink.h"
#include "imap/curl_connection.h"

namespace vantrel {
namespace {

    DestinationProblem AccountProblem(std::string text)
    {
        return { DestinationFault::AccountFailed, std::move(text), FileError::None };
    }

    std::string JoinFolder(const std::string& folder, const std::string& step)
    {
        // An empty part adds no slash: "Archive" with an empty place and the stem "Inbox" gives
        // "Archive/Inbox", and with the place "Work" it gives "Archive/Work/Inbox".
        if (step.empty()) {
            return folder;
        }
        return folder.empty() ? step : folder + "/" + step;
    }

    // The same message of the same mailbox gets the same key in every run.
    std::string KeyOf(uint32_t index, uint32_t head)
    {
        // Index 5 with head 4096 gives "5@4096". Changing this form would break the match with
        // keys from earlier runs.
        return std::to_string(index) + "@" + std::to_string(head);
    }

} // namespace

// Gathers each message's bytes as a .eml run writes them and hands them to the upload at its end.
class ImapDestination::UploadSink final : public MessageSink {
public:
    explicit UploadSink(ImapDestination& owner)
        : owner_(owner)
    {
    }

    bool Begin(uint32_t index, uint32_t head, FileError* /*error*/) override
    {
        index_ = index;
        head_ = head;
        bytes_.clear();
        return true;
    }
    bool Append(const unsigned char* data, uint32_t count, FileError* /*error*/) override
    {
        bytes_.append(reinterpret_cast<const char*>(data), count);
        return true;
    }
    // Returns true even when the upload fails, because that error is no file error: Hand keeps it
    // in failure_ and EndMailbox reports it.
    bool End(MessageOutcome outcome, uint64_t* bytes, FileError* /*error*/) override
    {
        *bytes = bytes_.size();
        // A message that a stop cut goes up whole in the run that resumes.
        if (outcome == MessageOutcome::Complete || outcome == MessageOutcome::ChainBroken) {
            // The size was taken above, before this move gives the bytes away.
            owner_.Hand(index_, head_, std::move(bytes_), outcome == MessageOutcome::ChainBroken);
        }
        // A moved-from string has no specified content, so it is emptied explicitly.
        bytes_.clear();
        return true;
    }

private:
    ImapDestination& owner_;
    uint32_t index_ = 0;
    uint32_t head_ = 0;
    std::string bytes_;
};

ImapDestination::ImapDestination(AccountForm form, LoginSource loginSource)
    : form_(std::move(form))
    , loginSource_(std::move(loginSource))
    , sink_(std::make_unique<UploadSink>(*this))
{
}

// Defined here because unique_ptr needs the full UploadSink to destroy it, and the header only
// declares that class.
ImapDestination::~ImapDestination() = default;

std::string ImapDestination::FolderOf(const MailboxEntry& mailbox) const
{
    if (!form_.perMailbox) {
        return form_.account.folder;
    }
    return JoinFolder(JoinFolder(form_.account.folder, mailbox.place), mailbox.stem);
}

std::string ImapDestination::Where(const std::string& folder) const
{
    return AccountName(form_.account) + "/" + folder;
}

DestinationProblem ImapDestination::Check(const MailboxEntry& /*mailbox*/, EarlierRule /*rule*/)
{
    // The login is asked for once. A failure is remembered as well, so each later mailbox gets the
    // same answer without a new request.
    if (!loginRead_) {
        loginRead_ = true;
        loginProblem_ = loginSource_(&login_);
    }
    if (!loginProblem_.empty()) {
        return AccountProblem(AccountName(form_.account) + ": " + loginProblem_);
    }
    if (form_.recordFolder.empty()) {
        return AccountProblem("no folder to keep the upload's record in: set XDG_STATE_HOME or HOME");
    }
    return {};
}

DestinationProblem ImapDestination::Prepare(const MailboxEntry& mailbox, EarlierRule /*rule*/)
{
    // Notes, labels and the error belong to one mailbox, so a failed upload does not block the
    // next one.
    notes_ = {};
    labels_.clear();
    failure_ = {};
    UploadSettings settings;
    settings.account = form_.account;
    settings.account.folder = FolderOf(mailbox);
    settings.seen = form_.seen;
    notes_.where = Where(settings.account.folder);
    // The record is identified by account, server folder and mailbox together, so the same mailbox
    // sent to another folder has an identity of its own.
    record_ = std::make_unique<UploadRecord>(PlatformFiles(), form_.recordFolder,
        RecordIdentity { AccountName(form_.account), settings.account.folder, mailbox.Recorded() });
    ImapAccount account = settings.account;
    const ImapLogin& login = login_;
    // The connector lives on in uploader_ after this call, so the local account is copied into it.
    // The login is held by reference to the member login_, which outlives uploader_.
    ImapConnector connect = [account, &login](std::unique_ptr<IImapTransport>* out) {
        std::unique_ptr<CurlConnection> connection;
        ImapError error = CurlConnection::Open(account, login, &connection);
        *out = std::move(connection);
        return error;
    };
    uploader_ = std::make_unique<ImapUploader>(settings, std::move(connect), *record_);
    if (ImapError error = uploader_->Start()) {
        // Without an uploader EndMailbox returns at once and does not report this error a second
        // time. No message may follow a failed Prepare, since Hand uses uploader_.
        uploader_.reset();
        return Failed(error);
    }
    return {};
}

MessageSink& ImapDestination::Sink()
{
    return *sink_;
}

void ImapDestination::Hand(uint32_t index, uint32_t head, std::string bytes, bool incomplete)
{
    std::string label = MessageFileName(index);
    // Tested before failure_, so a message the user chose to leave behind is noted as left out
    // even after the upload has failed.
    if (incomplete && form_.skipIncomplete) {
        notes_.leftOut.push_back(label);
        return;
    }
    if (failure_) {
        notes_.notSent.push_back(label + ": not sent: " + Describe(failure_));
        return;
    }
    std::string key = KeyOf(index, head);
    // Set before Add, so that NoteOutcomes can name the message whatever becomes of it.
    labels_[key] = label;
    if (ImapError error = uploader_->Add(UploadMessage { key, std::move(bytes), incomplete })) {
        failure_ = error;
    }
}

const MessageRecord* ImapDestination::MessageEnded(const MessageReport& message)
{
    // Held in a member so that the returned pointer stays valid until the next message ends. It
    // carries no header fields, as none are read here.
    lastRecord_ = MessageRecord { MessageFileName(message.index), MessageFileName(message.index), {} };
    return &lastRecord_;
}

DestinationProblem ImapDestination::EndMailbox(bool /*whole*/)
{
    if (uploader_ == nullptr) {
        return {};
    }
    // Called even after an earlier error, but that first error is the one kept.
    if (ImapError error = uploader_->Finish(); error && !failure_) {
        failure_ = error;
    }
    // Needs failure_ settled, since the notes quote it, and the uploader still alive, since the
    // outcomes come from it.
    NoteOutcomes();
    // The uploader was built on *record_, so it goes first.
    uploader_.reset();
    record_.reset();
    return failure_ ? Failed(failure_) : DestinationProblem {};
}

void ImapDestination::NoteOutcomes()
{
    for (const UploadOutcome& outcome : uploader_->Outcomes()) {
        const std::string& label = labels_[outcome.key];
        switch (outcome.result) {
        // Counted apart and also listed as written: three uploaded and two already there give five
        // names in written and an alreadyThere of two.
        case UploadResult::AlreadyThere:
            ++notes_.alreadyThere;
            [[fallthrough]];
        case UploadResult::Uploaded:
            notes_.written.push_back(label);
            break;
        case UploadResult::Refused:
            notes_.notSent.push_back(label + ": refused by the server: " + outcome.serverText);
            break;
        case UploadResult::NotSent:
            notes_.notSent.push_back(label + ": not sent" + (failure_ ? ": " + Describe(failure_) : std::string()));
            break;
        }
    }
}

DestinationProblem ImapDestination::Failed(const ImapError& error)
{
    return AccountProblem(notes_.where + ": " + Describe(error));
}

} // namespace vantrel
