/*
 * Takes a run's messages into one folder, mailbox after mailbox, and keeps the record of what was
 * written there. Check looks for conflicts, Prepare makes the folder, deals with an earlier run's
 * files and builds output_, and messages then pass through Sink and MessageEnded. EndMailbox folds
 * each mailbox's results into manifest_, which Finish writes to disk. The calls must come in that
 * order: output_ exists only after Prepare, and Prepare and EndMailbox act on the earlier_ that
 * Check found.
 */
#include "output/folder_destination.h"

#include "output/earlier_removal.h"
#include "output/utf8_path.h"

namespace vantrel {
namespace {

    DestinationProblem Problem(DestinationFault fault, std::string name = {}, FileError error = FileError::None)
    {
        return { fault, std::move(name), error };
    }

    template <typename T> void Append(std::vector<T>* to, const std::vector<T>& from)
    {
        to->insert(to->end(), from.begin(), from.end());
    }

} // namespace

FolderDestination::FolderDestination(FileApi& files, std::string folder, FolderForm form)
    : files_(files)
    , folder_(std::move(folder))
    , form_(form)
{
}

FolderDestination::~FolderDestination() = default;

std::vector<std::string> FolderDestination::FixedNames(const MailboxEntry& mailbox) const
{
    bool mbox = form_.format == OutputFormat::Mbox;
    // With the index on, an mbox run for the stem "Inbox" gives vantrel-run.json, Inbox.index.csv
    // and Inbox.mbox, while a .eml run gives only vantrel-run.json and index.csv.
    std::vector<std::string> names = { kManifestName };
    if (form_.index) {
        names.push_back(IndexFileName(mbox ? mailbox.stem : std::string()));
    }
    if (mbox) {
        names.push_back(mailbox.stem + ".mbox");
    }
    return names;
}

DestinationProblem FolderDestination::Check(const MailboxEntry& mailbox, EarlierRule rule)
{
    std::vector<std::string> names = FixedNames(mailbox);
    // A dated name cannot be known before the message is read; its file fails then.
    std::string own = Utf8FromPath(PathFromUtf8(mailbox.path).filename());
    // Of the numbered message names, only one equal to the mailbox's own, say mail_5.eml, is worth
    // testing, and SameFile below then tells whether that mailbox really lies in this folder.
    if (form_.format == OutputFormat::Eml && form_.names == NameStyle::Number && IsMessageFileName(own)) {
        names.push_back(own);
    }
    for (const std::string& name : names) {
        // Under AddTo no name is written over, so the mailbox cannot be.
        if (rule != EarlierRule::AddTo && files_.SameFile(JoinPath(folder_, name), mailbox.path)) {
            return Problem(DestinationFault::MailboxInside, name);
        }
    }
    if (FileError there = FolderInTheWay(files_, folder_); there != FileError::None) {
        return Problem(DestinationFault::FolderUnusable, folder_, there);
    }
    // From the second mailbox on, the folder holds this run's own files, which a fresh search
    // could take for an earlier run's.
    return begun_ ? DestinationProblem {} : CheckEarlierRun(mailbox, rule);
}

DestinationProblem FolderDestination::CheckEarlierRun(const MailboxEntry& mailbox, EarlierRule rule)
{
    if (rule == EarlierRule::AddTo) {
        return {}; // every name it writes is a free one
    }
    // Kept as a member because Prepare removes from it under RemoveFirst and EndEarlierRun
    // compares against it under ReplaceInPlace. A record that cannot be read stops those rules
    // too, not just Refuse.
    earlier_ = FindEarlierRun(files_, folder_);
    if (earlier_.recordUnreadable) {
        return Problem(DestinationFault::RecordUnreadable, kManifestName);
    }
    if (earlier_.recordInTheWay != FileError::None) {
        return Problem(DestinationFault::RecordInTheWay, kManifestName, earlier_.recordInTheWay);
    }
    if (rule != EarlierRule::Refuse) {
        return {};
    }
    if (earlier_.hasManifest) {
        return Problem(DestinationFault::EarlierRun, kManifestName);
    }
    if (!earlier_.messageFiles.empty()) {
        return Problem(DestinationFault::NamesTaken, earlier_.messageFiles.front());
    }
    // Reached only when no record and no message files were found. Whatever else sits under a
    // fixed name counts as the user's, be it a file or a folder, unless the earlier run holds that
    // name.
    for (const std::string& name : FixedNames(mailbox)) {
        if (files_.Inspect(JoinPath(folder_, name)).kind != EntryKind::Missing && !earlier_.Holds(name)) {
            return Problem(DestinationFault::UsersFile, name);
        }
    }
    return {};
}

DestinationProblem FolderDestination::Prepare(const MailboxEntry& mailbox, EarlierRule rule)
{
    if (FileError error = FileError::None; !MakeFolders(files_, folder_, &error)) {
        return Problem(DestinationFault::FolderUnusable, folder_, error);
    }
    notes_ = {};
    notes_.where = folder_;
    // Runs before the first mailbox only. A failed removal returns while begun_ is still false, so
    // another Prepare would try it again.
    if (!begun_ && rule == EarlierRule::RemoveFirst && earlier_.Any()) {
        std::string failed;
        if (!RemoveEarlierRun(files_, folder_, earlier_, mailbox.path, &failed, &notes_.kept)) {
            return Problem(DestinationFault::RemovalFailed, failed);
        }
    }
    bool addTo = rule == EarlierRule::AddTo;
    // Once per run: TakeRecord replaces manifest_, and a second call would lose what the mailboxes
    // before this one added.
    if (!begun_ && addTo) {
        TakeRecord();
    }
    begun_ = true;
    rule_ = rule;
    mailboxPath_ = mailbox.path;
    bool replace = rule == EarlierRule::RemoveFirst || rule == EarlierRule::ReplaceInPlace;
    OutputPlan plan { folder_, addTo ? FreeStem(mailbox.stem) : mailbox.stem, form_.format, form_.names, form_.times,
        form_.index, replace, form_.attachments, addTo };
    // This destroys the previous mailbox's output, so a sink or record pointer taken from it must
    // no longer be in use.
    output_ = std::make_unique<MailboxOutput>(files_, plan);
    // Mailboxes are joined into one text, "A" and then "A; B". Under AddTo the record may come
    // from an earlier run, and a mailbox whose text is already in it is not appended again.
    if (manifest_.mailbox.empty()) {
        manifest_.mailbox = mailbox.Recorded();
    } else if (!addTo || manifest_.mailbox.find(mailbox.Recorded()) == std::string::npos) {
        manifest_.mailbox += "; " + mailbox.Recorded();
    }
    return {};
}

void FolderDestination::TakeRecord()
{
    // A name taken by something that does not read as our own record is passed over and left as it
    // is.
    for (int n = 1; n < 1000; ++n) {
        std::string name = n == 1 ? std::string(kManifestName) : NumberedName(kManifestName, n);
        std::string path = JoinPath(folder_, name);
        RunManifest earlier;
        // When the name is free, ReadOwnRecord is not called, so `earlier` stays empty and the run
        // starts a new record there.
        if (files_.Inspect(path).kind == EntryKind::Missing || ReadOwnRecord(files_, path, &earlier)) {
            recordName_ = name;
            manifest_ = std::move(earlier);
            return;
        }
    }
}

std::string FolderDestination::FreeStem(const std::string& stem) const
{
    if (form_.format != OutputFormat::Mbox) {
        return stem;
    }
    std::string free = stem;
    // If Inbox.mbox and "Inbox (2).mbox" exist, the loop tries both and ends with "Inbox (3)".
    for (int n = 2; n < 10000 && files_.Inspect(JoinPath(folder_, free + ".mbox")).kind != EntryKind::Missing; ++n) {
        free = stem + " (" + std::to_string(n) + ")";
    }
    return free;
}

// Must run before output_->MessageEnded sees the message: Written() still lists only earlier
// messages' files then, and the changed outcome is what gets passed on.
void FolderDestination::TakeBackCut(MessageReport* message)
{
    FileIdentity made;
    // An mbox goes only while it holds this message alone: one before it stays whole.
    bool alone = form_.format == OutputFormat::Eml || output_->Written().empty();
    if (!alone || message->outcome != MessageOutcome::WriteFailed || !output_->Sink().MadeFile(&made)) {
        return;
    }
    const MessageRecord* record = output_->Record();
    std::string name = record != nullptr ? record->file : MessageFileName(message->index);
    if (form_.format == OutputFormat::Mbox) {
        // Only the identity is noted here; DropCutMbox removes the file after output_->Finish. A
        // .eml file goes at once, and only if the file under that name is still the one this run
        // made.
        cutMbox_ = made; // an open file cannot go on every system
    } else if (files_.RemoveIfSame(JoinPath(folder_, name), made) != Removal::Removed) {
        return;
    }
    // With its file gone or about to go, the message counts as one that never got a file.
    message->outcome = MessageOutcome::CannotCreate;
    message->bytes = 0;
}

void FolderDestination::DropCutMbox()
{
    std::string name = output_->Record() != nullptr ? output_->Record()->file : std::string();
    // Nothing is left to record when no mbox was cut, no name is known or the removal worked.
    // Otherwise the file is still there, and it goes into the record with its identity.
    if (!cutMbox_ || name.empty() || files_.RemoveIfSame(JoinPath(folder_, name), *cutMbox_) == Removal::Removed) {
        cutMbox_.reset();
        return;
    }
    manifest_.files.push_back(name);
    manifest_.identities[name] = *cutMbox_;
    manifest_.cut.push_back(name);
    notes_.cut.push_back(name);
    cutMbox_.reset();
}

const MessageRecord* FolderDestination::MessageEnded(const MessageReport& ended)
{
    // A copy, so that the change TakeBackCut makes does not reach the caller's report.
    MessageReport message = ended;
    if (rule_ == EarlierRule::AddTo) {
        TakeBackCut(&message);
    }
    const MessageRecord* record = output_->MessageEnded(message);
    if (message.outcome == MessageOutcome::WriteFailed && LeftAFile(message) && !output_->Written().empty()) {
        notes_.cut.push_back(output_->Written().back());
    }
    return record;
}

DestinationProblem FolderDestination::EndMailbox(bool whole)
{
    DestinationProblem problem;
    // A failure here does not return early: what was written before it must still reach the notes
    // and the record.
    if (FileError error = FileError::None; !output_->Finish(&error)) {
        problem = Problem(DestinationFault::WriteFailed, output_->FailedFile(), error);
    }
    DropCutMbox();
    notes_.written = output_->Written();
    notes_.timesNotSet = output_->TimesNotSet();
    notes_.indexRows = output_->IndexRows();
    notes_.attachments = output_->Attachments();
    notes_.attachmentFailures = output_->AttachmentFailures();
    notes_.attachmentsLimited = output_->AttachmentsLimited();
    output_->AddTo(&manifest_);
    // notes_ covers one mailbox and is reset by Prepare, while manifest_ grows over the whole run,
    // hence appending.
    Append(&manifest_.attachments, notes_.attachments);
    Append(&manifest_.attachmentsNotAllRead, notes_.attachmentsLimited);
    Append(&manifest_.cut, notes_.cut);
    // Comes after output_->AddTo, since the comparison needs this mailbox's files in manifest_.
    if (rule_ == EarlierRule::ReplaceInPlace) {
        EndEarlierRun(whole);
    }
    return problem;
}

void FolderDestination::EndEarlierRun(bool whole)
{
    // If the earlier run wrote mail_0.eml to mail_4.eml and this one wrote only the first three,
    // mail_3.eml and mail_4.eml are left over.
    std::vector<std::string> left = LeftOver(earlier_, manifest_.files);
    if (!whole) {
        KeepInRecord(earlier_, left, &manifest_); // a stopped run leaves no fewer messages than before
        return;
    }
    std::vector<KeptFile> kept;
    RemoveFiles(files_, folder_, earlier_, left, mailboxPath_, &kept);
    std::vector<std::string> names;
    for (const KeptFile& file : kept) {
        names.push_back(file.name);
    }
    // Files that could not be removed stay listed, so that a later run still finds them in the
    // record.
    KeepInRecord(earlier_, names, &manifest_);
    Append(&notes_.kept, kept);
}

DestinationProblem FolderDestination::Finish()
{
    manifest_.finished = NowUtc();
    // recordName_ is the usual name unless TakeRecord moved on to a numbered one.
    if (FileError error = FileError::None; !WriteManifest(files_, folder_, manifest_, &error, recordName_)) {
        return Problem(DestinationFault::WriteFailed, recordName_, error);
    }
    return {};
}

} // namespace vantrel
