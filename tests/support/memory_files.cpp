/*
 * Keeps the in-memory files and serves lookups, reads, listings and test setup. A path leads
 * through links_ to a Node in files_, and an open handle shares that Node, so its bytes outlive
 * the name. Methods call each other with the lock held, which is why the mutex is recursive. Calls
 * that open or read first pass Count, then meet the injected faults, and leave an event whether
 * they succeed or not.
 */
#include "support/memory_files.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

    // The reason is dropped when the caller passed no place for it. Returning the invalid handle
    // lets an open refuse in one statement.
    FileHandle Refuse(FileError* error, FileError reason)
    {
        if (error != nullptr) {
            *error = reason;
        }
        return kInvalidHandle;
    }

    bool Fails(FileError* error, FileError reason)
    {
        Refuse(error, reason);
        return false;
    }

    // The links a path may pass through before it is taken as a loop.
    constexpr int kMostLinks = 8;

} // namespace

std::set<std::string> MemoryFiles::NamesIn(const std::string& folder) const
{
    std::lock_guard lock(mutex_);
    std::string prefix = folder.empty() ? std::string() : folder + "/";
    std::set<std::string> names;
    // Takes only the next part of the path: in folder "a", "a/b/c" gives "b", and the set merges
    // it with "a/b/d". Without a further slash the count is huge and substr stops at the end of
    // the path. An empty folder has an empty prefix, so it lists the top level.
    auto add = [&](const std::string& path) {
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) {
            names.insert(path.substr(prefix.size(), path.find('/', prefix.size()) - prefix.size()));
        }
    };
    for (const auto& file : files_) {
        add(file.first);
    }
    for (const auto& link : links_) {
        add(link.first);
    }
    std::for_each(folders_.begin(), folders_.end(), add);
    return names;
}

std::shared_ptr<MemoryFiles::Node> MemoryFiles::NewNode()
{
    std::lock_guard lock(mutex_);
    auto node = std::make_shared<Node>();
    // Numbers start at 1, which leaves 0 for "no file". Links draw from the same counter, so a
    // link never shares a number with a file.
    node->number = ++nodes_;
    Changed(*node);
    return node;
}

void MemoryFiles::Changed(Node& node)
{
    std::lock_guard lock(mutex_);
    // The counter runs over all files, so no two changes bring the same stamp, even on different
    // files.
    node.changes = ++changes_;
}

// Looks up whole paths only: a link that stands for a folder inside a longer path is not followed.
// A chain longer than kMostLinks ends at the path reached by then. For a loop "a" to "b" to "a"
// that is "a" again, where files_ holds nothing, so NodeAt returns null.
std::string MemoryFiles::Followed(const std::string& path, bool everyLink) const
{
    std::lock_guard lock(mutex_);
    std::string at = path;
    for (int step = 0; step < kMostLinks; ++step) {
        auto link = links_.find(at);
        if (link == links_.end() || (!everyLink && link->second.shows == LinkShows::AsLink)) {
            break;
        }
        at = link->second.target;
    }
    return at;
}

std::shared_ptr<MemoryFiles::Node> MemoryFiles::NodeAt(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    auto found = files_.find(Followed(path, true));
    return found == files_.end() ? nullptr : found->second;
}

// The name gets a new Node instead of new bytes in the old one. Open handles and other hard links
// keep the old file, and a link at `path` is replaced, not written through.
void MemoryFiles::AddFile(const std::string& path, std::vector<unsigned char> bytes)
{
    std::lock_guard lock(mutex_);
    links_.erase(path);
    std::shared_ptr<Node> node = NewNode();
    node->bytes = std::move(bytes);
    files_[path] = std::move(node);
}

void MemoryFiles::AddHardLink(const std::string& path, const std::string& existing)
{
    std::lock_guard lock(mutex_);
    links_.erase(path);
    // Both names share one Node, so writes, stamps and the file number seen through one show
    // through the other.
    files_[path] = NodeAt(existing);
}

void MemoryFiles::AddLink(const std::string& path, const std::string& target, LinkShows shows)
{
    std::lock_guard lock(mutex_);
    files_.erase(path);
    // The target is not checked: a link may lead nowhere, and NodeAt then returns null.
    links_[path] = Link { target, shows, ++nodes_ };
}

// Only the stamp moves on; the bytes stay as they were.
void MemoryFiles::Touch(const std::string& path)
{
    std::lock_guard lock(mutex_);
    if (std::shared_ptr<Node> node = NodeAt(path)) {
        Changed(*node);
    }
}

// The pointer leads into the Node itself: it shows later writes and is valid only while a name or
// a handle keeps that Node.
const std::vector<unsigned char>* MemoryFiles::Find(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    std::shared_ptr<Node> node = NodeAt(path);
    return node == nullptr ? nullptr : &node->bytes;
}

// Folders are left out, while a replacement still being written appears under its staged name.
std::vector<std::string> MemoryFiles::Paths() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& [path, node] : files_) {
        paths.push_back(path);
    }
    for (const auto& [path, link] : links_) {
        paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

uint64_t MemoryFiles::FileNumber(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    std::shared_ptr<Node> node = NodeAt(path);
    return node == nullptr ? 0 : node->number;
}

// The callback runs with the mutex held. It may call back into this object on the same thread, but
// other threads wait until it returns.
void MemoryFiles::Count()
{
    std::lock_guard lock(mutex_);
    ++calls_;
    if (onCall) {
        onCall(calls_);
    }
}

void MemoryFiles::Record(FileOp op, const std::string& path, uint64_t offset, uint32_t count, bool ok)
{
    std::lock_guard lock(mutex_);
    events.push_back(FileEvent { op, path, offset, count, ok });
}

// Comparing Nodes finds a file opened under another hard link or through a link. Comparing paths
// is still needed for a replacement, whose Node is not yet the one that stands at `path`.
bool MemoryFiles::IsOpen(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    std::shared_ptr<Node> node = NodeAt(path);
    return std::any_of(open_.begin(), open_.end(),
        [&](const auto& entry) { return entry.second.path == path || (node != nullptr && entry.second.node == node); });
}

bool MemoryFiles::IsHeld(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    std::shared_ptr<Node> node = NodeAt(path);
    return std::any_of(open_.begin(), open_.end(), [&](const auto& entry) {
        return !entry.second.shared && (entry.second.path == path || (node != nullptr && entry.second.node == node));
    });
}

// Null for an unknown handle or one opened for the other direction; a temporary passes for both.
// The pointer leads into open_ and is valid until that handle is closed.
const MemoryFiles::OpenFile* MemoryFiles::Handle(FileHandle file, bool output) const
{
    std::lock_guard lock(mutex_);
    auto found = open_.find(file);
    if (found == open_.end() || (found->second.output != output && !found->second.temporary)) {
        return nullptr;
    }
    return &found->second;
}

FileHandle MemoryFiles::OpenToRead(const std::string& path, bool shared, uint64_t* size, FileError* error)
{
    std::lock_guard lock(mutex_);
    Count();
    std::shared_ptr<Node> node = NodeAt(path);
    FileError reason = FileError::None;
    // Only unshared opens advance the counter, because the test stops early for shared ones. The
    // injected failure goes before the lookup result, so it strikes even when the file is missing.
    if (!shared && ++inputOpens_ == faults.failInputOpen) {
        reason = FileError::Io;
    } else if (node == nullptr) {
        // A shared open gives way only to an unshared handle; an unshared open gives way to any
        // handle.
        reason = FileError::NotFound;
    } else if (shared ? IsHeld(path) : IsOpen(path)) {
        reason = FileError::InUse;
    }
    Record(FileOp::OpenInput, path, 0, 0, reason == FileError::None);
    if (reason != FileError::None) {
        return Refuse(error, reason);
    }
    // The followed path is noted, so that an output opened later under a link or the target itself
    // is recognised. The event above keeps the path as asked.
    everReadFrom_.insert(Followed(path, true));
    *size = node->bytes.size();
    // Handle numbers only go up, so a closed handle never comes to mean a newer file.
    open_[nextHandle_] = OpenFile { path, false, false, shared, node };
    return nextHandle_++;
}

FileHandle MemoryFiles::OpenInput(const std::string& path, uint64_t* size, FileError* error)
{
    return OpenToRead(path, false, size, error);
}

FileHandle MemoryFiles::OpenShared(const std::string& path, uint64_t* size, FileError* error)
{
    return OpenToRead(path, true, size, error);
}

FileHandle MemoryFiles::CreateTemporary(const std::string& folder, FileError* /*error*/)
{
    std::lock_guard lock(mutex_);
    Count();
    std::string name = folder + "/(temporary " + std::to_string(++temporaryNames_) + ")";
    Record(FileOp::OpenTemporary, name, 0, 0, true);
    std::shared_ptr<Node> node = NewNode();
    // The Node is not put into files_, so no path leads to it and only the handle reaches its
    // bytes.
    temporaries_[name] = node;
    open_[nextHandle_] = OpenFile { name, true, true, false, node };
    return nextHandle_++;
}

std::vector<unsigned char>& MemoryFiles::Contents(const OpenFile& file)
{
    return file.node->bytes;
}

// With failReadsFrom 3 and failReadCount 2, reads 3 and 4 fail, and 5 passes as 5 - 3 is not below
// 2. Subtracting avoids the overflow that adding kForever would bring. The offset test works
// alike: badOffset 1000 is missed by 100 bytes from 900 and hit by 101.
bool MemoryFiles::ReadFails(uint64_t number, uint64_t offset, uint32_t count) const
{
    std::lock_guard lock(mutex_);
    bool numbered = faults.failReadsFrom != 0 && number >= faults.failReadsFrom
        && number - faults.failReadsFrom < faults.failReadCount;
    bool covered
        = faults.badOffset != FileFaults::kForever && offset <= faults.badOffset && faults.badOffset - offset < count;
    return numbered || covered;
}

bool MemoryFiles::ReadAt(FileHandle file, uint64_t offset, void* buffer, uint32_t count, uint32_t* got)
{
    std::lock_guard lock(mutex_);
    Count();
    *got = 0;
    const OpenFile* handle = Handle(file, false);
    // A read on an invalid handle takes a number too.
    uint64_t number = ++reads_;
    if (handle == nullptr || ReadFails(number, offset, count)) {
        Record(FileOp::Read, handle ? handle->path : "", offset, count, false);
        return false;
    }
    const std::vector<unsigned char>& bytes = Contents(*handle);
    // An offset at or past the end brings 0 bytes and still succeeds. From a file of 10 bytes, 4
    // asked at offset 8 bring 2.
    uint64_t available = offset < bytes.size() ? bytes.size() - offset : 0;
    uint32_t limit = number == faults.shortRead ? std::min(count, faults.shortReadBytes) : count;
    auto brought = static_cast<uint32_t>(std::min<uint64_t>(available, limit));
    // An empty vector may have a null data pointer, which memcpy must not get even for 0 bytes.
    if (brought != 0) {
        std::memcpy(buffer, bytes.data() + offset, brought);
    }
    *got = brought;
    // The event tells the count asked for, not the count brought.
    Record(FileOp::Read, handle->path, offset, count, true);
    return true;
}

// Works for any open handle and is neither counted nor recorded, so it does not shift the call
// numbers a test relies on.
bool MemoryFiles::Stamp(FileHandle file, FileStamp* stamp)
{
    std::lock_guard lock(mutex_);
    auto found = open_.find(file);
    if (found == open_.end()) {
        return false;
    }
    stamp->size = Contents(found->second).size();
    stamp->modified = found->second.node->changes;
    return true;
}

std::optional<int64_t> MemoryFiles::ModifiedTime(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    std::shared_ptr<Node> node = NodeAt(path);
    return node == nullptr ? std::nullopt : node->modified;
}

bool MemoryFiles::MakeFolder(const std::string& path, FileError* error)
{
    std::lock_guard lock(mutex_);
    if (files_.count(path) != 0 || links_.count(path) != 0) {
        return Fails(error, FileError::NotRegularFile);
    }
    // Making a folder that is already there succeeds as well.
    folders_.insert(path);
    return true;
}

Entry MemoryFiles::Inspect(const std::string& path)
{
    std::lock_guard lock(mutex_);
    const std::string target = Followed(path, false);
    // Links that look like their targets are passed here, so what is still found in links_
    // normally shows itself as a link.
    if (links_.count(target) != 0) {
        return { EntryKind::Link, true };
    }
    if (files_.count(target) != 0) {
        return { EntryKind::File, true };
    }
    // A folder needs no entry of its own: a file or link somewhere below it is enough.
    if (folders_.count(target) != 0 || !NamesIn(target).empty()) {
        return { EntryKind::Folder, true };
    }
    return {};
}

bool MemoryFiles::ListFolder(const std::string& path, std::vector<std::string>* names, FileError* error)
{
    std::lock_guard lock(mutex_);
    if (faults.failList) {
        return Fails(error, FileError::Io);
    }
    if (Inspect(path).kind != EntryKind::Folder) {
        return Fails(error, FileError::NotFound);
    }
    std::set<std::string> found = NamesIn(Followed(path, false));
    // The names are added after those the caller already has, in sorted order among themselves.
    names->insert(names->end(), found.begin(), found.end());
    return true;
}

bool MemoryFiles::RemoveFolder(const std::string& path)
{
    std::lock_guard lock(mutex_);
    // Only a folder made by MakeFolder can be removed. One that existed just through its files is
    // gone with the last of them, and the answer is then false.
    return NamesIn(path).empty() && folders_.erase(path) != 0;
}

bool MemoryFiles::SameFile(const std::string& first, const std::string& second)
{
    std::lock_guard lock(mutex_);
    std::shared_ptr<Node> node = NodeAt(first);
    // The null test keeps two missing paths from counting as the same file.
    return node != nullptr && node == NodeAt(second);
}

} // namespace vantrel
