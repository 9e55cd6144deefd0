/*
 * Carries the writing side: outputs, moves, identities and removals. An output to a free name
 * stands in files_ from the start, while one over an existing name is built under a staged name
 * and moved by Place. Finish, Discard and TakeBack decide how it ends, and the `placed` and
 * `dropped` marks on the open handle keep a replacement from being placed twice or after it was
 * given up. Both kinds of write meet in Store, where the write faults and the disk limit apply.
 */
#include "support/memory_files.h"

#include <algorithm>

namespace vantrel {
namespace {

    FileHandle Refuse(FileError* error, FileError reason)
    {
        if (error != nullptr) {
            *error = reason;
        }
        return kInvalidHandle;
    }

} // namespace

// The order of the tests settles which reason is told when several hold: the injected refusal
// first, then an open file, and only then what stands at the path.
FileError MemoryFiles::OutputRefusal(const std::string& path, OutputMode mode) const
{
    std::lock_guard lock(mutex_);
    auto link = links_.find(path);
    bool taken = files_.count(path) != 0 || link != links_.end() || folders_.count(path) != 0;
    if (faults.failOutputOpen.count(path) != 0) {
        return FileError::NoPermission;
    }
    if (IsOpen(path)) {
        return FileError::InUse;
    }
    if (!taken) {
        return FileError::None;
    }
    if (mode == OutputMode::CreateNew) {
        return FileError::Exists;
    }
    if (folders_.count(path) != 0) {
        return FileError::IsFolder;
    }
    if (link != links_.end() && link->second.shows == LinkShows::AsLink) {
        return FileError::IsLink;
    }
    // A file, or a link that looks like its target, is left here; NotFound is for such a link when
    // it leads nowhere.
    return NodeAt(path) == nullptr ? FileError::NotFound : FileError::None;
}

// A name that is free gets the new file at once; a file under it is replaced when the new one
// is closed, and a link that looks like its target (as under Wine) too: never written through.
FileHandle MemoryFiles::OpenOutput(const std::string& path, OutputMode mode, FileError* error)
{
    std::lock_guard lock(mutex_);
    Count();
    FileError reason = OutputRefusal(path, mode);
    Record(FileOp::OpenOutput, path, 0, 0, reason == FileError::None);
    if (reason != FileError::None) {
        return Refuse(error, reason);
    }
    // Asked before anything is replaced, while the path still leads to the file that was read.
    if (everReadFrom_.count(Followed(path, true)) != 0) {
        inputOpenedForWriting = true;
    }
    if (files_.count(path) != 0 || links_.count(path) != 0) {
        return OpenReplacement(path);
    }
    std::shared_ptr<Node> node = NewNode();
    files_[path] = node;
    open_[nextHandle_] = OpenFile { path, true, false, false, node };
    return nextHandle_++;
}

FileHandle MemoryFiles::OpenReplacement(const std::string& path)
{
    std::lock_guard lock(mutex_);
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    // For "a/b" the first staged name is "a/.vantrel-1.tmp". The file at `path` stays readable and
    // unchanged until Place, and the counter gives each replacement its own name.
    std::string staged = JoinPath(folder, ".vantrel-" + std::to_string(++stagedNames_) + ".tmp");
    std::shared_ptr<Node> node = NewNode();
    files_[staged] = node;
    open_[nextHandle_] = OpenFile { path, true, false, false, node, staged };
    return nextHandle_++;
}

// Only the name changes hands: the old Node lives on under its other hard links. A link at the
// path is dropped and its target left as it was.
void MemoryFiles::Place(OpenFile& file)
{
    std::lock_guard lock(mutex_);
    files_.erase(file.staged);
    links_.erase(file.path);
    files_[file.path] = file.node;
    file.placed = true;
}

bool MemoryFiles::Finish(FileHandle file, FileError* /*error*/)
{
    std::lock_guard lock(mutex_);
    Count();
    auto found = open_.find(file);
    // An unknown handle is counted and recorded too, as a failed close with an empty path.
    Record(FileOp::Close, found == open_.end() ? "" : found->second.path, 0, 0, found != open_.end());
    if (found == open_.end()) {
        return false;
    }
    OpenFile& open = found->second;
    if (open.temporary) {
        // The bytes of a temporary go with its entry here and its handle below, as no path holds
        // them.
        temporaries_.erase(open.path);
    } else if (!open.staged.empty() && !open.placed && !open.dropped) {
        // Must come before the erase below, since `open` refers to the entry that goes there.
        Place(open);
    }
    open_.erase(found);
    return true;
}

void MemoryFiles::Close(FileHandle file)
{
    Finish(file, nullptr);
}

// As the platform layers do: a new file is closed, then removed; a replacement goes without
// ever taking the old file's place.
void MemoryFiles::Discard(FileHandle file, const std::string& path)
{
    std::lock_guard lock(mutex_);
    auto found = open_.find(file);
    if (found == open_.end() || found->second.staged.empty() || found->second.placed) {
        // The close comes first because Remove refuses a file that is still open.
        Close(file);
        Remove(path);
        return;
    }
    // A copy, as Close erases the entry that holds the name.
    std::string staged = found->second.staged;
    // Set before Close, or Finish would put the replacement in the old file's place.
    found->second.dropped = true;
    Close(file);
    // The removal is done by hand here, so it is counted and recorded by hand: either way a
    // discard makes one close and one removal.
    Count();
    files_.erase(staged);
    Record(FileOp::Remove, staged, 0, 0, true);
}

// Keeps at most the first `size` bytes, or nothing for 0. A file of 100 bytes is cut to 40 by 40
// and stays at 100 for 200, as the smaller size wins. The handle stays open in every case and
// still has to be closed.
bool MemoryFiles::TakeBack(FileHandle file, const std::string& path, uint64_t size)
{
    std::lock_guard lock(mutex_);
    auto found = open_.find(file);
    if (found == open_.end()) {
        return false;
    }
    OpenFile& open = found->second;
    if (open.staged.empty() || open.placed) {
        if (size == 0) {
            return files_.erase(path) != 0;
        }
        open.node->bytes.resize(std::min<size_t>(open.node->bytes.size(), size));
        return true;
    }
    if (size == 0) {
        // The later close finds the mark and leaves the old file where it is.
        open.dropped = true;
        files_.erase(open.staged);
        return true;
    }
    open.node->bytes.resize(std::min<size_t>(open.node->bytes.size(), size));
    // The shortened replacement takes the name now; `placed` then stops Finish from doing it
    // again.
    Place(open);
    return true;
}

bool MemoryFiles::Write(FileHandle file, const void* buffer, uint32_t count, uint32_t* written, FileError* error)
{
    return Store(file, std::nullopt, buffer, count, written, error);
}

bool MemoryFiles::WriteAt(
    FileHandle file, uint64_t offset, const void* buffer, uint32_t count, uint32_t* written, FileError* error)
{
    return Store(file, offset, buffer, count, written, error);
}

// A write past the end fills the gap with zeros, as a file system's hole reads.
bool MemoryFiles::Store(FileHandle file, std::optional<uint64_t> offset, const void* buffer, uint32_t count,
    uint32_t* written, FileError* error)
{
    std::lock_guard lock(mutex_);
    Count();
    *written = 0;
    const OpenFile* handle = Handle(file, true);
    // Only writes on a valid output handle get a number, since the test stops at a null handle.
    // Numbers start at 1, so a failWrite of 0 never matches.
    if (handle == nullptr || ++writes_ == faults.failWrite || faults.failWritesTo.count(handle->path) != 0) {
        Record(FileOp::Write, handle ? handle->path : "", offset.value_or(0), count, false);
        Refuse(error, handle ? FileError::Io : FileError::Other);
        return false;
    }
    std::vector<unsigned char>& bytes = Contents(*handle);
    // The space is shared by all writes, and overwriting uses it up as well. With diskSpace 100
    // and 90 already stored, a write of 30 stores 10 and then fails with NoSpace, or reports
    // success with 10 written when shortWriteSucceeds is set.
    uint64_t room = faults.diskSpace == FileFaults::kForever ? count : faults.diskSpace - stored_;
    auto stored = static_cast<uint32_t>(std::min<uint64_t>(room, count));
    const auto* from = static_cast<const unsigned char*>(buffer);
    uint64_t at = offset.value_or(handle->appendAt);
    if (bytes.size() < at + stored) {
        bytes.resize(static_cast<size_t>(at + stored));
    }
    std::copy(from, from + stored, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    // The stamp moves even when no byte fitted.
    Changed(*handle->node);
    stored_ += stored;
    *written = stored;
    if (!offset) {
        // `appendAt` is mutable because Handle gives out a const entry.
        handle->appendAt += stored;
    }
    bool ok = stored == count || faults.shortWriteSucceeds;
    // Records the place the bytes went to, also for an append, but the count asked for, not the
    // one stored.
    Record(FileOp::Write, handle->path, at, count, ok);
    if (!ok) {
        Refuse(error, FileError::NoSpace);
    }
    return ok;
}

bool MemoryFiles::MoveNew(const std::string& from, const std::string& to, FileError* error)
{
    std::lock_guard lock(mutex_);
    Count();
    FileError refusal = FileError::None;
    // Only files are looked up, so a link at `from` is NotFound.
    if (files_.count(from) == 0 || IsOpen(from)) {
        refusal = files_.count(from) == 0 ? FileError::NotFound : FileError::InUse;
    } else if (files_.count(to) != 0 || links_.count(to) != 0 || Inspect(to).kind != EntryKind::Missing) {
        refusal = FileError::Exists;
    } else if (faults.failMove.count(from) != 0) {
        refusal = FileError::Io;
    }
    Record(FileOp::Move, from, 0, 0, refusal == FileError::None);
    if (refusal != FileError::None) {
        Refuse(error, refusal);
        return false;
    }
    // The Node itself moves, so the number, the change stamp and the modification time go along.
    files_[to] = files_[from];
    files_.erase(from);
    return true;
}

bool MemoryFiles::SetModifiedTime(FileHandle file, int64_t seconds, FileError* error)
{
    std::lock_guard lock(mutex_);
    Count();
    const OpenFile* handle = Handle(file, true);
    bool ok = handle != nullptr && !faults.failSetTimes;
    Record(FileOp::SetTime, handle ? handle->path : "", 0, 0, ok);
    if (!ok) {
        Refuse(error, handle ? FileError::NoPermission : FileError::Other);
        return false;
    }
    // The time belongs to the Node, so one set on a replacement stays with it when Place gives it
    // the name. The change count that Stamp tells is not touched.
    handle->node->modified = seconds;
    return true;
}

// For a replacement this is the number of the new file, not of the one still standing at its path.
bool MemoryFiles::Identify(FileHandle file, FileIdentity* identity)
{
    std::lock_guard lock(mutex_);
    auto found = open_.find(file);
    if (found == open_.end()) {
        return false;
    }
    *identity = { kVolume, found->second.node->number };
    return true;
}

bool MemoryFiles::IdentityAt(const std::string& path, FileIdentity* identity)
{
    std::lock_guard lock(mutex_);
    // A link that shows as one is told by its own number. The link is asked before the Node below,
    // because NodeAt follows every link: with link 5 leading to file 3, the answer is 5.
    const std::string at = Followed(path, false);
    auto link = links_.find(at);
    std::shared_ptr<Node> node = NodeAt(at);
    if (link == links_.end() && node == nullptr) {
        return false;
    }
    *identity = { kVolume, link != links_.end() ? link->second.number : node->number };
    return true;
}

// A link seen as one goes itself; one that looks like its target takes the target with it,
// as Wine does.
bool MemoryFiles::Remove(const std::string& path)
{
    std::lock_guard lock(mutex_);
    Count();
    const std::string target = Followed(path, false);
    bool link = links_.count(target) != 0;
    bool file = files_.count(target) != 0;
    // A link can go while its target is open; a file cannot. The injected failure is looked up
    // under the path as given, not under the one it leads to.
    bool ok = (link || (file && !IsOpen(target))) && faults.failRemove.count(path) == 0;
    Record(FileOp::Remove, path, 0, 0, ok);
    if (ok) {
        // One of the two erases finds nothing, as a name is either a file or a link.
        files_.erase(target);
        links_.erase(target);
    }
    return ok;
}

// A link that looks like its target is followed here too, as by the platform's own removal.
Removal MemoryFiles::RemoveIfSame(const std::string& path, const FileIdentity& identity)
{
    // Held through the comparison and the removal, so no other thread can exchange the file
    // between them.
    std::lock_guard lock(mutex_);
    const std::string target = Followed(path, false);
    if (links_.count(target) != 0) {
        return Removal::NotThatFile;
    }
    std::shared_ptr<Node> node = NodeAt(target);
    if (node == nullptr) {
        return folders_.count(target) != 0 ? Removal::NotThatFile : Removal::Missing;
    }
    if (!(FileIdentity { kVolume, node->number } == identity)) {
        return Removal::NotThatFile;
    }
    // Failed means the right file stands there but is open or has an injected fault. Only this
    // step counts as a call and leaves an event.
    return Remove(path) ? Removal::Removed : Removal::Failed;
}

} // namespace vantrel
