#pragma once

#include "output/destination.h"
#include "output/maildir_sink.h"
#include "output/output_folder.h"

#include <memory>
#include <optional>
#include <string>

namespace vantrel {

// Maildir folders with cur, new and tmp: one a mailbox, or with `plus` one Maildir++ root whose
// subfolders (".Folder.Mailbox") take the mailboxes of a store. The record vantrel-run.json
// lies in the Maildir, or in the root, and names the messages as "cur/<name>:2,".
class MaildirDestination final : public IDestination {
public:
    // `folder` is the Maildir itself, or with `plus` the root.
    MaildirDestination(FileApi& files, std::string folder, bool plus, bool times);
    ~MaildirDestination() override;

    DestinationProblem Check(const MailboxEntry& mailbox, EarlierRule rule) override;
    DestinationProblem Prepare(const MailboxEntry& mailbox, EarlierRule rule) override;
    MessageSink& Sink() override { return *sink_; }
    const MessageRecord* MessageEnded(const MessageReport& message) override;
    DestinationProblem EndMailbox(bool whole) override;
    DestinationProblem Finish() override;
    const DestinationNotes& Notes() const override { return notes_; }

    // The Maildir++ subfolder of a mailbox: its place and stem, each step a folder name as an
    // IMAP server shows it (modified UTF-7, no dots), joined by dots, after one: ".Archive.Inbox".
    static std::string SubfolderName(const std::string& place, const std::string& stem);

private:
    FileApi& files_;
    std::string folder_;
    bool plus_;
    bool times_;
    std::string unique_;
    std::string prefix_; // the current Maildir inside folder_: "" or ".Sub/"
    bool begun_ = false;
    EarlierRun earlier_;
    RunManifest manifest_;
    std::unique_ptr<MaildirSink> sink_;
    DestinationNotes notes_;
};

} // namespace vantrel
