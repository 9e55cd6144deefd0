#pragma once

#include "output/attachment_writer.h"
#include "output/eml_writer.h"
#include "output/index_file.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class MboxSink;
struct RunManifest;

enum class OutputFormat : uint8_t {
    Eml, // one file per message
    Mbox, // one mbox per mailbox
    Maildir, // one Maildir per mailbox, or Maildir++ subfolders of one
    Pst, // one Outlook data file for the mailboxes of each input, a folder each
};

// How one mailbox's messages are to be written: a mailbox of a run, or a group of a carve.
struct OutputPlan {
    std::string folder; // where its files go
    std::string stem; // its name: the mbox is "<stem>.mbox"
    OutputFormat format = OutputFormat::Eml;
    NameStyle names = NameStyle::Number;
    bool times = true; // message files dated by their Date: headers
    bool index = false;
    bool replace = false; // a file already under a numbered or mbox name may be replaced
    bool attachments = false; // each message's attachments beside its file (eml only)
    bool addTo = false; // a taken name, numbered or not, moves on to the next free one; none is replaced
};

// The writer that a plan asks for, and what it left: the files that hold something of the
// mailbox, in order and once each, and the index rows. The index is written by Finish.
class MailboxOutput {
public:
    MailboxOutput(FileApi& files, const OutputPlan& plan);
    ~MailboxOutput();

    MailboxOutput(const MailboxOutput&) = delete;
    MailboxOutput& operator=(const MailboxOutput&) = delete;

    MessageSink& Sink() { return attachments_ != nullptr ? *attachments_ : *sink_; }
    // What the writer knows of the message last ended, before MessageEnded; null for mail_N.eml
    // without any header read.
    const MessageRecord* Record() const { return recording_ != nullptr ? &recording_->Record() : nullptr; }
    // Notes a message that has just ended; returns what the writer knows of it, or null for
    // mail_N.eml without any header read.
    const MessageRecord* MessageEnded(const MessageReport& message);
    // Puts the mbox under its name, and writes the index when one was asked for. False, with
    // the reason, when either could not be written; FailedFile then names it.
    bool Finish(FileError* error);

    // The index's name inside the folder; empty unless asked for.
    const std::string& IndexName() const { return indexName_; }
    const std::string& FailedFile() const { return failedFile_; }
    const std::vector<std::string>& Written() const { return written_; }
    // Lists the files in Written() in `manifest`, each with its identity as it was made.
    void AddTo(RunManifest* manifest) const;
    const std::vector<IndexRow>& IndexRows() const { return indexRows_; }
    // Message files that keep the run's time: theirs could not be set.
    uint32_t TimesNotSet() const { return eml_ != nullptr ? eml_->TimesNotSet() : 0; }
    // The attachments' folders made, and what could not be written; empty unless asked for.
    const std::vector<SavedAttachments>& Attachments() const;
    const std::vector<AttachmentFailure>& AttachmentFailures() const;
    // The message files whose attachments were not all read (AttachmentWriter::Limited).
    const std::vector<std::string>& AttachmentsLimited() const;

private:
    FileApi& files_;
    std::string folder_;
    OutputMode mode_;
    std::string indexName_;
    std::unique_ptr<MessageSink> sink_;
    RecordingSink* recording_ = nullptr;
    EmlWriter* eml_ = nullptr;
    MboxSink* mbox_ = nullptr;
    std::unique_ptr<AttachmentWriter> attachments_;
    std::vector<std::string> written_;
    std::vector<std::optional<FileIdentity>> identities_; // of written_, in its order
    std::string failedFile_;
    std::vector<IndexRow> indexRows_;
};

} // namespace vantrel
