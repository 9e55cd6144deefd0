/*
 * Sets up the writer that a plan calls for and keeps account of what it leaves on disk. The
 * constructor chooses the sink; messages then go through Sink(), and MessageEnded follows each one
 * to note its file, save its attachments and collect its index row. Finish comes last, since the
 * index is written from the rows gathered until then. written_ and identities_ grow in step, which
 * lets AddTo pair them by position.
 */
#include "output/mailbox_output.h"

#include "engine/eml_sink.h"
#include "output/mbox_sink.h"
#include "output/output_folder.h"

namespace vantrel {

MailboxOutput::MailboxOutput(FileApi& files, const OutputPlan& plan)
    : files_(files)
    , folder_(plan.folder)
{
    bool mbox = plan.format == OutputFormat::Mbox;
    // A date-subject name moves on to a free one rather than replace a file, even one that
    // the plan lets go: only an earlier run's own files are removed.
    mode_ = plan.replace && (mbox || plan.names == NameStyle::Number) ? OutputMode::Replace : OutputMode::CreateNew;
    if (plan.index) {
        indexName_ = IndexFileName(mbox ? plan.stem : std::string());
        // The free name is settled here, before a message is written, so IndexName() can be told
        // from the start.
        indexName_ = plan.addTo ? FreeName(files, plan.folder, indexName_) : indexName_;
    }
    if (mbox) {
        auto sink = std::make_unique<MboxSink>(files, plan.folder, plan.stem + ".mbox", mode_);
        // The plain pointers are taken before the move empties `sink`; sink_ owns the object from
        // then on.
        recording_ = sink.get();
        mbox_ = sink.get();
        sink_ = std::move(sink);
    } else if (plan.names == NameStyle::Number && !plan.times && !plan.index && !plan.addTo) {
        // Without a recording sink recording_ stays null, and MessageEnded works the file name out
        // from the message's number.
        sink_ = std::make_unique<EmlFileSink>(files, plan.folder, mode_);
    } else {
        auto sink = std::make_unique<EmlWriter>(
            files, plan.folder, EmlWriterOptions { plan.names, plan.times, mode_, plan.addTo });
        recording_ = sink.get();
        eml_ = sink.get();
        sink_ = std::move(sink);
    }
    // Only then is every message kept and read: a run without attachments pays nothing.
    if (plan.attachments && !mbox) {
        // Sink() now returns this writer in place of sink_. It is a later member than sink_, so it
        // is destroyed before the sink it was given.
        attachments_ = std::make_unique<AttachmentWriter>(files, plan.folder, *sink_);
    }
}

MailboxOutput::~MailboxOutput() = default;

const MessageRecord* MailboxOutput::MessageEnded(const MessageReport& message)
{
    const MessageRecord* record = recording_ != nullptr ? &recording_->Record() : nullptr;
    std::string file = record != nullptr ? record->file : MessageFileName(message.index);
    // An mbox reports the same file for each message: three messages in "Inbox.mbox" add one name
    // here, not three.
    if (LeftAFile(message) && (written_.empty() || written_.back() != file)) {
        FileIdentity made;
        written_.push_back(file);
        // A missing identity still takes a place, or the positions would no longer match written_.
        identities_.push_back(sink_->MadeFile(&made) ? std::optional<FileIdentity>(made) : std::nullopt);
    }
    if (attachments_ != nullptr && LeftAFile(message)) {
        attachments_->SaveBeside(file);
    }
    if (!indexName_.empty()) {
        // A message not begun has no record of its own.
        bool begun = message.outcome != MessageOutcome::OutputFull && record != nullptr;
        indexRows_.push_back(
            MakeIndexRow(begun ? *record : MessageRecord {}, message.bytes, OutcomeName(message.outcome)));
    }
    return record;
}

const std::vector<SavedAttachments>& MailboxOutput::Attachments() const
{
    static const std::vector<SavedAttachments> kNone;
    return attachments_ != nullptr ? attachments_->Saved() : kNone;
}

const std::vector<AttachmentFailure>& MailboxOutput::AttachmentFailures() const
{
    static const std::vector<AttachmentFailure> kNone;
    return attachments_ != nullptr ? attachments_->Failures() : kNone;
}

const std::vector<std::string>& MailboxOutput::AttachmentsLimited() const
{
    static const std::vector<std::string> kNone;
    return attachments_ != nullptr ? attachments_->Limited() : kNone;
}

bool MailboxOutput::Finish(FileError* error)
{
    // The mbox goes first: when it cannot take its name, no index is written for it.
    if (mbox_ != nullptr && !mbox_->Close(error)) {
        failedFile_ = mbox_->Record().file;
        return false;
    }
    if (indexName_.empty()) {
        return true;
    }
    std::optional<FileIdentity> made;
    if (!WriteWholeFile(files_, JoinPath(folder_, indexName_), IndexCsv(indexRows_), mode_, error, &made)) {
        failedFile_ = indexName_;
        return false;
    }
    written_.push_back(indexName_);
    identities_.push_back(made);
    return true;
}

void MailboxOutput::AddTo(RunManifest* manifest) const
{
    manifest->files.insert(manifest->files.end(), written_.begin(), written_.end());
    for (size_t i = 0; i < written_.size(); ++i) {
        // A file without an identity is still listed in the manifest's files, only not among its
        // identities.
        if (identities_[i]) {
            manifest->identities[written_[i]] = *identities_[i];
        }
    }
}

} // namespace vantrel
