#pragma once

#include "imap/imap_uploader.h"
#include "output/destination.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vantrel {

// What the user asked of an upload to one account.
struct AccountForm {
    ImapAccount account; // its folder is where the mail goes
    bool perMailbox = false; // each mailbox into a folder of its own under account.folder
    bool seen = false; // messages marked read
    bool skipIncomplete = false; // messages cut by a broken chain stay behind
    std::string recordFolder; // where the resume records lie
};

// Gets the login (a password or a token, the authority to trust) when the first mailbox needs
// it; a reason in words when it cannot.
using LoginSource = std::function<std::string(ImapLogin*)>;

// An IMAP account: each mailbox's messages go up to one server folder with the bytes a .eml
// run writes, each once across runs, only ever added. Notes name them "mail_N.eml" as that run does.
class ImapDestination final : public IDestination {
public:
    ImapDestination(AccountForm form, LoginSource loginSource);
    ~ImapDestination() override;

    DestinationProblem Check(const MailboxEntry& mailbox, EarlierRule rule) override;
    DestinationProblem Prepare(const MailboxEntry& mailbox, EarlierRule rule) override;
    MessageSink& Sink() override;
    const MessageRecord* MessageEnded(const MessageReport& message) override;
    DestinationProblem EndMailbox(bool whole) override;
    DestinationProblem Finish() override { return {}; }
    const DestinationNotes& Notes() const override { return notes_; }

    // The server folder that `mailbox` goes into, levels apart by '/'.
    std::string FolderOf(const MailboxEntry& mailbox) const;
    // "imaps://user@host:993/Folder", without any secret.
    std::string Where(const std::string& folder) const;

private:
    class UploadSink;

    void Hand(uint32_t index, uint32_t head, std::string bytes, bool incomplete);
    DestinationProblem Failed(const ImapError& error);
    void NoteOutcomes();

    AccountForm form_;
    LoginSource loginSource_;
    ImapLogin login_;
    std::string loginProblem_;
    bool loginRead_ = false;
    std::unique_ptr<UploadRecord> record_;
    std::unique_ptr<ImapUploader> uploader_;
    std::unique_ptr<UploadSink> sink_;
    ImapError failure_; // the first error that ended the upload of this mailbox
    std::map<std::string, std::string> labels_; // key -> "mail_N.eml"
    MessageRecord lastRecord_;
    DestinationNotes notes_;
};

} // namespace vantrel
