#pragma once

#include "output/destination.h"
#include "output/mailbox_output.h"
#include "output/output_folder.h"

#include <memory>
#include <optional>
#include <string>

namespace vantrel {

// How a folder of files takes a run's messages: one .eml file each, or one mbox per mailbox.
struct FolderForm {
    OutputFormat format = OutputFormat::Eml;
    NameStyle names = NameStyle::Number;
    bool times = true; // message files dated by their Date: headers
    bool index = false;
    bool attachments = false; // each message's attachments beside its file (eml only)
};

// A folder that takes one mailbox's .eml files, or the mbox files of several mailboxes, with
// its index files and its record vantrel-run.json.
class FolderDestination final : public IDestination {
public:
    FolderDestination(FileApi& files, std::string folder, FolderForm form);
    ~FolderDestination() override;

    DestinationProblem Check(const MailboxEntry& mailbox, EarlierRule rule) override;
    DestinationProblem Prepare(const MailboxEntry& mailbox, EarlierRule rule) override;
    MessageSink& Sink() override { return output_->Sink(); }
    const MessageRecord* MessageEnded(const MessageReport& message) override;
    DestinationProblem EndMailbox(bool whole) override;
    DestinationProblem Finish() override;
    const DestinationNotes& Notes() const override { return notes_; }

private:
    // The fixed names this form writes for `mailbox`: the record, the index, an mbox.
    std::vector<std::string> FixedNames(const MailboxEntry& mailbox) const;
    DestinationProblem CheckEarlierRun(const MailboxEntry& mailbox, EarlierRule rule);
    // ReplaceInPlace: what the earlier run's record lists and this run did not write again goes
    // once the run is whole; whatever stays is listed in the new record.
    void EndEarlierRun(bool whole);
    // AddTo: the record to add to, our own under its name or the next free one, and the mbox's stem.
    void TakeRecord();
    std::string FreeStem(const std::string& stem) const;
    // AddTo: a message file (or an mbox holding only this message) that a failed write cut is
    // taken away; the message then left none.
    void TakeBackCut(MessageReport* message);
    // AddTo: the cut mbox goes once it is closed; one that cannot go stays, listed as cut.
    void DropCutMbox();

    FileApi& files_;
    std::string folder_;
    FolderForm form_;
    bool begun_ = false; // an earlier run is looked for only before the first mailbox
    EarlierRule rule_ = EarlierRule::Refuse;
    std::string mailboxPath_; // the current mailbox, never removed
    EarlierRun earlier_;
    RunManifest manifest_;
    std::string recordName_ = kManifestName;
    std::optional<FileIdentity> cutMbox_; // AddTo: an mbox holding only a cut message, to go once closed
    std::unique_ptr<MailboxOutput> output_;
    DestinationNotes notes_;
};

} // namespace vantrel
