/*
 * Gathers all mailboxes of a run in one .pst that gets its final name at the end. Check looks at
 * the folder and remembers in earlier_ and replacing_ what may be replaced, so it has to come
 * before the first Prepare. That Prepare opens file, writer and sink through Begin; each Prepare
 * then adds a folder and points the sink at it, so Sink must not be used earlier. Failed writes
 * collect in failure_, which EndMailbox reports and Close obeys. Close runs Complete once: finish
 * the file, place it, remove the earlier run's other files, write the record.
 */
#include "output/pst_destination.h"

#include "mail/unique_names.h"
#include "output/earlier_removal.h"

#include <algorithm>
#include <array>
#include <random>

namespace vantrel {
namespace {

    DestinationProblem Problem(DestinationFault fault, std::string name = {}, FileError error = FileError::None)
    {
        return { fault, std::move(name), error };
    }

    // Entry identifiers name the store by these: unlike any other file's.
    std::array<uint8_t, 16> StoreId()
    {
        std::random_device random;
        std::array<uint8_t, 16> id {};
        for (uint8_t& byte : id) {
            byte = static_cast<uint8_t>(random());
        }
        return id;
    }

    // The earlier run as far as the files go that a run removes before its record: all but `kept`.
    EarlierRun Without(EarlierRun earlier, const std::string& kept)
    {
        // `earlier` is a copy, so the member stays as found. By the time of the removal `kept`
        // names the new .pst, which must not be listed among the files to remove.
        std::erase(earlier.manifest.files, kept);
        earlier.manifest.identities.erase(kept);
        return earlier;
    }

} // namespace

PstDestination::PstDestination(FileApi& files, std::string folder, std::string stem, std::stop_token stop)
    : files_(files)
    , folder_(std::move(folder))
    , name_(std::move(stem) + ".pst")
    , stop_(std::move(stop))
{
}

// Members are destroyed in reverse order of declaration: sink_, then writer_, then file_, on which
// the other two were built. Keep that order in the class.
PstDestination::~PstDestination() = default;

// "Archive/2003" and "Inbox" give "Archive - 2003 - Inbox". Empty steps and "." are dropped, so
// doubled or trailing separators change nothing; an empty place gives the stem alone.
std::string PstDestination::FolderName(const std::string& place, const std::string& stem)
{
    std::string name;
    for (size_t from = 0; from < place.size();) {
        size_t end = place.find_first_of("/\\", from);
        std::string step = place.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (!step.empty() && step != ".") {
            name += step + " - ";
        }
        from = end == std::string::npos ? place.size() : end + 1;
    }
    return name + stem;
}

DestinationProblem PstDestination::Check(const MailboxEntry& mailbox, EarlierRule rule)
{
    // These are the two names the run writes under in this folder; a mailbox that is one of them
    // would be overwritten by its own recovery.
    for (const std::string& name : { std::string(kManifestName), name_ }) {
        if (files_.SameFile(JoinPath(folder_, name), mailbox.path)) {
            return Problem(DestinationFault::MailboxInside, name);
        }
    }
    if (FileError there = FolderInTheWay(files_, folder_); there != FileError::None) {
        return Problem(DestinationFault::FolderUnusable, folder_, there);
    }
    // Once begun, earlier_ and replacing_ must stay as first found, since Complete still needs
    // them; later mailboxes go into the same file.
    return begun_ ? DestinationProblem {} : CheckEarlierRun(rule);
}

DestinationProblem PstDestination::CheckEarlierRun(EarlierRule rule)
{
    earlier_ = FindEarlierRun(files_, folder_);
    // Check may run again before the first Prepare, and an identity from the last look must not
    // survive a look that finds none.
    replacing_.reset();
    // Asked before recordInTheWay, which can be set for the same file, so that the more exact
    // fault is reported.
    if (earlier_.recordUnreadable) {
        return Problem(DestinationFault::RecordUnreadable, kManifestName);
    }
    if (earlier_.recordInTheWay != FileError::None) {
        return Problem(DestinationFault::RecordInTheWay, kManifestName, earlier_.recordInTheWay);
    }
    if ((rule == EarlierRule::Refuse || rule == EarlierRule::AddTo) && earlier_.hasManifest) {
        return Problem(DestinationFault::EarlierRun, kManifestName);
    }
    std::string path = JoinPath(folder_, name_);
    if (files_.Inspect(path).kind == EntryKind::Missing) {
        return {};
    }
    // Only the very file that the record lists is ours to replace.
    auto recorded = earlier_.manifest.identities.find(name_);
    FileIdentity there;
    bool listed = earlier_.hasManifest && recorded != earlier_.manifest.identities.end()
        && std::find(earlier_.manifest.files.begin(), earlier_.manifest.files.end(), name_)
            != earlier_.manifest.files.end();
    // `listed` comes first because `recorded` may be the end iterator. A record without identities
    // fails here too, so its .pst is left alone.
    if (!listed || !files_.IdentityAt(path, &there) || !(there == recorded->second)) {
        return Problem(DestinationFault::OthersFile, name_);
    }
    replacing_ = there;
    return {};
}

DestinationProblem PstDestination::Begin()
{
    if (FileError error = FileError::None; !MakeFolders(files_, folder_, &error)) {
        return Problem(DestinationFault::FolderUnusable, folder_, error);
    }
    // Held in a local until it is open: after a failure begun_ is still false and the next Prepare
    // tries again.
    auto file = std::make_unique<PstFile>(files_, JoinPath(folder_, name_));
    if (FileError error = FileError::None; !file->Open(&error)) {
        return Problem(DestinationFault::WriteFailed, name_, error);
    }
    file_ = std::move(file);
    // Cuts off the four characters of ".pst" that the constructor added.
    std::string storeName = name_.substr(0, name_.size() - 4);
    writer_ = std::make_unique<pst::PstWriter>(*file_, storeName, StoreId());
    sink_ = std::make_unique<PstSink>(*writer_, *file_, name_);
    begun_ = true;
    return {};
}

std::string PstDestination::UniqueFolder(const std::string& name)
{
    // The writer's own folder under the top of the personal folders is taken too.
    folderKeys_.insert(UniqueNames::Key("Deleted Items"));
    // The insert both tests and claims a name. After "Inbox", a second "Inbox" fails at use 1 and
    // becomes "Inbox (2)"; a mailbox called "Deleted Items" becomes "Deleted Items (2)".
    for (int use = 1;; ++use) {
        std::string candidate = use == 1 ? name : name + " (" + std::to_string(use) + ")";
        if (folderKeys_.insert(UniqueNames::Key(candidate)).second) {
            return candidate;
        }
    }
}

DestinationProblem PstDestination::Prepare(const MailboxEntry& mailbox, EarlierRule rule)
{
    // The rule of the first mailbox holds for the whole file; Complete goes by it.
    if (!begun_) {
        if (DestinationProblem problem = Begin(); problem) {
            return problem;
        }
        rule_ = rule;
    }
    std::string folder = UniqueFolder(FolderName(mailbox.place, mailbox.stem));
    sink_->SetFolder(writer_->AddFolder(folder), folder);
    // Notes start afresh for each mailbox, so what Complete adds to them at Close lands in the
    // last one's.
    notes_ = {};
    notes_.where = JoinPath(folder_, name_);
    lastMailbox_ = mailbox.path;
    // Joined with "; ", the separator at which IsOwnOutputName splits the text again.
    manifest_.mailbox = manifest_.mailbox.empty() ? mailbox.Recorded() : manifest_.mailbox + "; " + mailbox.Recorded();
    return {};
}

const MessageRecord* PstDestination::MessageEnded(const MessageReport& message)
{
    // A full output gives no record here and does not set failure_, so it alone does not keep
    // Close from placing the file.
    if (message.outcome == MessageOutcome::OutputFull) {
        return nullptr;
    }
    if ((message.outcome == MessageOutcome::WriteFailed || message.outcome == MessageOutcome::CannotCreate)
        && failure_ == FileError::None) {
        // None in failure_ means that nothing failed, so a failure without a reason is kept as
        // Other. The first one stays.
        failure_ = message.error != FileError::None ? message.error : FileError::Other;
    }
    return &sink_->Record();
}

DestinationProblem PstDestination::EndMailbox(bool /*whole*/)
{
    notes_.written = { name_ };
    // failure_ is never cleared, so every mailbox after a failed write ends with this problem too.
    if (failure_ != FileError::None) {
        return Problem(DestinationFault::WriteFailed, name_, failure_);
    }
    return {};
}

DestinationProblem PstDestination::Close()
{
    // A second call returns the first one's result; without a Prepare that is the default, no
    // problem.
    if (!begun_ || closed_) {
        return closing_;
    }
    closed_ = true;
    closing_ = Complete();
    if (closing_) {
        file_->Discard();
    }
    return closing_;
}

DestinationProblem PstDestination::Complete()
{
    // Failure and stop are both tested before Finish and Place, so neither kind of unfinished file
    // gets the final name.
    if (failure_ != FileError::None) {
        return Problem(DestinationFault::Unfinished, name_, failure_);
    }
    if (stop_.stop_requested()) {
        return Problem(DestinationFault::Unfinished, name_);
    }
    if (!writer_->Finish()) {
        FileError error = file_->Failure();
        return Problem(DestinationFault::WriteFailed, name_, error != FileError::None ? error : FileError::Other);
    }
    FileIdentity made;
    // Without an identity the .pst is still listed, but a later CheckEarlierRun will not take it
    // as one to replace.
    bool identified = file_->Identity(&made);
    std::optional<FileIdentity> replacing = rule_ == EarlierRule::Refuse ? std::nullopt : replacing_;
    if (FileError error = FileError::None; !file_->Place(replacing, &error)) {
        return Problem(DestinationFault::WriteFailed, name_, error);
    }
    // Comes after Place, so that a failure up to there leaves the earlier run's other files where
    // they are.
    if (rule_ != EarlierRule::Refuse && earlier_.hasManifest) {
        std::string failed;
        if (!RemoveEarlierRun(files_, folder_, Without(earlier_, name_), lastMailbox_, &failed, &notes_.kept)) {
            return Problem(DestinationFault::RemovalFailed, failed);
        }
    }
    manifest_.files = { name_ };
    if (identified) {
        manifest_.identities[name_] = made;
    }
    manifest_.finished = NowUtc();
    if (FileError error = FileError::None; !WriteManifest(files_, folder_, manifest_, &error)) {
        return Problem(DestinationFault::WriteFailed, kManifestName, error);
    }
    return {};
}

} // namespace vantrel
