#include "support/memory_files.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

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

    // The names directly inside `folder` that a file or a made folder gives it.
    std::set<std::string> NamesIn(const std::string& folder,
        const std::map<std::string, std::vector<unsigned char>>& files, const std::set<std::string>& folders)
    {
        std::string prefix = folder.empty() ? std::string() : folder + "/";
        std::set<std::string> names;
        auto add = [&](const std::string& path) {
            if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) {
                names.insert(path.substr(prefix.size(), path.find('/', prefix.size()) - prefix.size()));
            }
        };
        for (const auto& file : files) {
            add(file.first);
        }
        std::for_each(folders.begin(), folders.end(), add);
        return names;
    }

} // namespace

void MemoryFiles::AddFile(const std::string& path, std::vector<unsigned char> bytes)
{
    std::lock_guard lock(mutex_);
    files_[path] = std::move(bytes);
    ++changes_[path];
}

void MemoryFiles::Touch(const std::string& path)
{
    std::lock_guard lock(mutex_);
    ++changes_[path];
}

const std::vector<unsigned char>* MemoryFiles::Find(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    auto found = files_.find(path);
    return found == files_.end() ? nullptr : &found->second;
}

std::vector<std::string> MemoryFiles::Paths() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : files_) {
        paths.push_back(path);
    }
    return paths;
}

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

bool MemoryFiles::IsOpen(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(open_.begin(), open_.end(), [&](const auto& entry) { return entry.second.path == path; });
}

bool MemoryFiles::IsHeld(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(open_.begin(), open_.end(),
        [&](const auto& entry) { return entry.second.path == path && !entry.second.shared; });
}

const MemoryFiles::OpenFile* MemoryFiles::Handle(FileHandle file, bool output) const
{
    std::lock_guard lock(mutex_);
    auto found = open_.find(file);
    if (found == open_.end() || (found->second.output != output && !found->second.temporary)) {
        return nullptr;
    }
    return &found->second;
}

FileHandle MemoryFiles::OpenInput(const std::string& path, uint64_t* size, FileError* error)
{
    std::lock_guard lock(mutex_);
    Count();
    FileError reason = FileError::None;
    if (++inputOpens_ == faults.failInputOpen) {
        reason = FileError::Io;
    } else if (files_.count(path) == 0) {
        reason = FileError::NotFound;
    } else if (IsOpen(path)) {
        reason = FileError::InUse;
    }
    Record(FileOp::OpenInput, path, 0, 0, reason == FileError::None);
    if (reason != FileError::None) {
        return Refuse(error, reason);
    }
    everReadFrom_.insert(path);
    *size = files_[path].size();
    open_[nextHandle_] = OpenFile { path, false };
    return nextHandle_++;
}

FileHandle MemoryFiles::OpenShared(const std::string& path, uint64_t* size, FileError* error)
{
    std::lock_guard lock(mutex_);
    Count();
    FileError reason = FileError::None;
    if (files_.count(path) == 0) {
        reason = FileError::NotFound;
    } else if (IsHeld(path)) {
        reason = FileError::InUse;
    }
    Record(FileOp::OpenInput, path, 0, 0, reason == FileError::None);
    if (reason != FileError::None) {
        return Refuse(error, reason);
    }
    everReadFrom_.insert(path);
    *size = files_[path].size();
    open_[nextHandle_] = OpenFile { path, false, false, true };
    return nextHandle_++;
}

FileHandle MemoryFiles::OpenOutput(const std::string& path, OutputMode mode, FileError* error)
{
    std::lock_guard lock(mutex_);
    Count();
    FileError reason = FileError::None;
    if (faults.failOutputOpen.count(path) != 0) {
        reason = FileError::NoPermission;
    } else if (IsOpen(path)) {
        reason = FileError::InUse;
    } else if (mode == OutputMode::CreateNew && files_.count(path) != 0) {
        reason = FileError::Exists;
    }
    Record(FileOp::OpenOutput, path, 0, 0, reason == FileError::None);
    if (reason != FileError::None) {
        return Refuse(error, reason);
    }
    if (everReadFrom_.count(path) != 0) {
        inputOpenedForWriting = true;
    }
    files_[path].clear();
    ++changes_[path];
    modifiedTimes_.erase(path);
    open_[nextHandle_] = OpenFile { path, true };
    return nextHandle_++;
}

FileHandle MemoryFiles::CreateTemporary(const std::string& folder, FileError* /*error*/)
{
    std::lock_guard lock(mutex_);
    Count();
    std::string name = folder + "/(temporary " + std::to_string(++temporaryNames_) + ")";
    Record(FileOp::OpenTemporary, name, 0, 0, true);
    temporaries_[name].clear();
    open_[nextHandle_] = OpenFile { name, true, true };
    return nextHandle_++;
}

std::vector<unsigned char>& MemoryFiles::Contents(const OpenFile& file)
{
    std::lock_guard lock(mutex_);
    return file.temporary ? temporaries_[file.path] : files_[file.path];
}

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
    uint64_t number = ++reads_;
    if (handle == nullptr || ReadFails(number, offset, count)) {
        Record(FileOp::Read, handle ? handle->path : "", offset, count, false);
        return false;
    }
    const std::vector<unsigned char>& bytes = Contents(*handle);
    uint64_t available = offset < bytes.size() ? bytes.size() - offset : 0;
    uint32_t limit = number == faults.shortRead ? std::min(count, faults.shortReadBytes) : count;
    auto brought = static_cast<uint32_t>(std::min<uint64_t>(available, limit));
    if (brought != 0) {
        std::memcpy(buffer, bytes.data() + offset, brought);
    }
    *got = brought;
    Record(FileOp::Read, handle->path, offset, count, true);
    return true;
}

bool MemoryFiles::Write(FileHandle file, const void* buffer, uint32_t count, uint32_t* written, FileError* error)
{
    std::lock_guard lock(mutex_);
    Count();
    *written = 0;
    const OpenFile* handle = Handle(file, true);
    if (handle == nullptr || ++writes_ == faults.failWrite || faults.failWritesTo.count(handle->path) != 0) {
        Record(FileOp::Write, handle ? handle->path : "", 0, count, false);
        Refuse(error, handle ? FileError::Io : FileError::Other);
        return false;
    }
    std::vector<unsigned char>& bytes = Contents(*handle);
    uint64_t room = faults.diskSpace == FileFaults::kForever ? count : faults.diskSpace - stored_;
    auto stored = static_cast<uint32_t>(std::min<uint64_t>(room, count));
    const auto* from = static_cast<const unsigned char*>(buffer);
    uint64_t at = bytes.size();
    bytes.insert(bytes.end(), from, from + stored);
    ++changes_[handle->path];
    stored_ += stored;
    *written = stored;
    bool ok = stored == count || faults.shortWriteSucceeds;
    Record(FileOp::Write, handle->path, at, count, ok);
    if (!ok) {
        Refuse(error, FileError::NoSpace);
    }
    return ok;
}

bool MemoryFiles::Stamp(FileHandle file, FileStamp* stamp)
{
    std::lock_guard lock(mutex_);
    auto found = open_.find(file);
    if (found == open_.end()) {
        return false;
    }
    stamp->size = Contents(found->second).size();
    stamp->modified = changes_[found->second.path];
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
    modifiedTimes_[handle->path] = seconds;
    return true;
}

std::optional<int64_t> MemoryFiles::ModifiedTime(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    auto found = modifiedTimes_.find(path);
    return found == modifiedTimes_.end() ? std::nullopt : std::optional<int64_t>(found->second);
}

bool MemoryFiles::Remove(const std::string& path)
{
    std::lock_guard lock(mutex_);
    Count();
    bool ok = files_.count(path) != 0 && !IsOpen(path) && faults.failRemove.count(path) == 0;
    Record(FileOp::Remove, path, 0, 0, ok);
    if (ok) {
        files_.erase(path);
        modifiedTimes_.erase(path);
    }
    return ok;
}

void MemoryFiles::Close(FileHandle file)
{
    std::lock_guard lock(mutex_);
    Count();
    auto found = open_.find(file);
    Record(FileOp::Close, found == open_.end() ? "" : found->second.path, 0, 0, found != open_.end());
    if (found != open_.end()) {
        if (found->second.temporary) {
            temporaries_.erase(found->second.path);
        }
        open_.erase(found);
    }
}

bool MemoryFiles::MakeFolder(const std::string& path, FileError* error)
{
    std::lock_guard lock(mutex_);
    if (files_.count(path) != 0) {
        return Fails(error, FileError::NotRegularFile);
    }
    folders_.insert(path);
    return true;
}

Entry MemoryFiles::Inspect(const std::string& path)
{
    std::lock_guard lock(mutex_);
    if (files_.count(path) != 0) {
        return { EntryKind::File, true };
    }
    if (folders_.count(path) != 0 || !NamesIn(path, files_, folders_).empty()) {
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
    std::set<std::string> found = NamesIn(path, files_, folders_);
    names->insert(names->end(), found.begin(), found.end());
    return true;
}

bool MemoryFiles::RemoveFolder(const std::string& path)
{
    std::lock_guard lock(mutex_);
    return NamesIn(path, files_, folders_).empty() && folders_.erase(path) != 0;
}

bool MemoryFiles::SameFile(const std::string& first, const std::string& second)
{
    std::lock_guard lock(mutex_);
    return first == second && files_.count(first) != 0;
}

} // namespace vantrel
