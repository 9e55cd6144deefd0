#pragma once

#include "engine/file_api.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

// Faults that MemoryFiles injects. Calls of each kind are numbered from 1 in the order
// they come; 0 switches a numbered fault off.
struct FileFaults {
    static constexpr uint64_t kForever = UINT64_MAX;

    uint64_t failReadsFrom = 0; // reads failReadsFrom .. failReadsFrom + failReadCount - 1 fail
    uint64_t failReadCount = 1; // kForever: every read from then on
    uint64_t shortRead = 0; // this read succeeds but brings at most shortReadBytes
    uint32_t shortReadBytes = 0;
    uint64_t badOffset = kForever; // every read whose range [offset, offset + count) covers it fails
    uint64_t failWrite = 0; // this write stores nothing and fails (Io)
    std::set<std::string> failWritesTo; // every write to these paths stores nothing and fails (Io)
    uint64_t diskSpace = kForever; // bytes that all writes together may store; the write that
                                   // runs out stores what fits, then fails (NoSpace)
    bool shortWriteSucceeds = false; // the write that runs out reports success with a short count
    uint64_t failInputOpen = 0; // this OpenInput fails (Io)
    std::set<std::string> failOutputOpen; // these paths cannot be created (NoPermission)
    std::set<std::string> failRemove; // these files cannot be removed
    bool failList = false; // no folder can be listed (Io)
    bool failSetTimes = false; // setting a modification time fails (NoPermission)
    std::set<std::string> failMove; // these files cannot be moved to another name (Io)
};

enum class FileOp { OpenInput, OpenOutput, OpenTemporary, Read, Write, Close, Remove, SetTime, Move };

// One call as MemoryFiles saw it; `offset` and `count` for reads and writes.
struct FileEvent {
    FileOp op;
    std::string path;
    uint64_t offset;
    uint32_t count;
    bool ok;
};

// How a symbolic link shows itself.
enum class LinkShows : uint8_t {
    AsLink, // as on Linux: told as a link, never followed by an output or a removal
    AsItsTarget, // as under Wine: it looks like what it leads to, and every call follows it
};

// A file system in memory, for tests and fuzzing: files are byte vectors that one or more
// paths lead to (hard links), every call is recorded, and faults can be injected. Holds the
// same rules as the platform layer: no sharing (a file open in any mode cannot be opened
// again), an output that replaces a file is made under a name of its own (".vantrel-N.tmp"
// beside it, listed meanwhile) and takes the old one's place when it is closed, reads bring
// fewer bytes than asked only at the end of the file. The sources: memory_files.cpp and, for
// outputs and removals, memory_files_output.cpp.
class MemoryFiles final : public FileApi {
public:
    // Every file lies on this one volume.
    static constexpr uint64_t kVolume = 1;

    FileHandle OpenInput(const std::string& path, uint64_t* size, FileError* error) override;
    // Fails only while another handle holds the file: shared handles do not.
    FileHandle OpenShared(const std::string& path, uint64_t* size, FileError* error) override;
    FileHandle OpenOutput(const std::string& path, OutputMode mode, FileError* error) override;
    bool Finish(FileHandle file, FileError* error) override;
    void Discard(FileHandle file, const std::string& path) override;
    // Kept apart from the named files: Paths() never lists it, and Close discards it.
    FileHandle CreateTemporary(const std::string& folder, FileError* error) override;
    bool ReadAt(FileHandle file, uint64_t offset, void* buffer, uint32_t count, uint32_t* got) override;
    bool Write(FileHandle file, const void* buffer, uint32_t count, uint32_t* written, FileError* error) override;
    // Past the end, the gap reads as zeros.
    bool WriteAt(FileHandle file, uint64_t offset, const void* buffer, uint32_t count, uint32_t* written,
        FileError* error) override;
    // The file moves with its identity; a folder is there once it holds a file, as for outputs.
    bool MoveNew(const std::string& from, const std::string& to, FileError* error) override;
    // The size, and as the time a count of the changes made to the file.
    bool Stamp(FileHandle file, FileStamp* stamp) override;
    // Stores the time beside the file, for ModifiedTime to tell.
    bool SetModifiedTime(FileHandle file, int64_t seconds, FileError* error) override;
    // A file's identity is kVolume and its FileNumber.
    bool Identify(FileHandle file, FileIdentity* identity) override;
    bool IdentityAt(const std::string& path, FileIdentity* identity) override;
    bool Remove(const std::string& path) override;
    Removal RemoveIfSame(const std::string& path, const FileIdentity& identity) override;
    bool TakeBack(FileHandle file, const std::string& path, uint64_t size) override;
    // A file's path needs no folder made first: a folder is there once it is made or holds a file.
    bool MakeFolder(const std::string& path, FileError* error) override;
    void Close(FileHandle file) override;
    Entry Inspect(const std::string& path) override;
    bool ListFolder(const std::string& path, std::vector<std::string>* names, FileError* error) override;
    bool RemoveFolder(const std::string& path) override;
    bool SameFile(const std::string& first, const std::string& second) override;

    // A new file under `path`, whatever stood there before.
    void AddFile(const std::string& path, std::vector<unsigned char> bytes);
    // A second name for the file at `existing`.
    void AddHardLink(const std::string& path, const std::string& existing);
    void AddLink(const std::string& path, const std::string& target, LinkShows shows = LinkShows::AsLink);
    // Changes a file as another program would, ignoring any hold on it.
    void Touch(const std::string& path);
    // Null when no such file exists; a link is followed.
    const std::vector<unsigned char>* Find(const std::string& path) const;
    // Every path that exists, links too, sorted.
    std::vector<std::string> Paths() const;
    // The time last set on the file; nothing when none was set.
    std::optional<int64_t> ModifiedTime(const std::string& path) const;
    // The number that tells the file at `path` (a link followed) from every other; 0 when none is there.
    uint64_t FileNumber(const std::string& path) const;
    size_t OpenCount() const { return open_.size(); }
    size_t TemporaryCount() const { return temporaries_.size(); }

    FileFaults faults;
    // Runs before every call with its number over all kinds, counted from 1; a test can
    // request a stop there.
    std::function<void(uint64_t call)> onCall;
    std::vector<FileEvent> events;
    // Set when a file that has been opened for reading is later opened for writing.
    bool inputOpenedForWriting = false;

private:
    struct Node {
        std::vector<unsigned char> bytes;
        uint64_t number = 0;
        int64_t changes = 0;
        std::optional<int64_t> modified;
    };
    struct Link {
        std::string target;
        LinkShows shows;
        uint64_t number = 0;
    };
    struct OpenFile {
        std::string path;
        bool output;
        bool temporary = false; // read and written; its bytes are in temporaries_
        bool shared = false;
        std::shared_ptr<Node> node {};
        std::string staged {}; // where a replacement is made until it takes `path`
        bool dropped = false; // taken back: it never takes `path`
        bool placed = false; // it stands under `path` already
        mutable uint64_t appendAt = 0; // where Write stores next; WriteAt leaves it
    };

    void Count();
    // Where `path` leads once links are followed: those that look like their targets, or every one.
    std::string Followed(const std::string& path, bool everyLink) const;
    std::shared_ptr<Node> NodeAt(const std::string& path) const;
    std::shared_ptr<Node> NewNode();
    void Changed(Node& node);
    bool IsOpen(const std::string& path) const;
    bool IsHeld(const std::string& path) const;
    const OpenFile* Handle(FileHandle file, bool output) const;
    bool ReadFails(uint64_t number, uint64_t offset, uint32_t count) const;
    void Record(FileOp op, const std::string& path, uint64_t offset, uint32_t count, bool ok);
    std::vector<unsigned char>& Contents(const OpenFile& file);
    FileHandle OpenToRead(const std::string& path, bool shared, uint64_t* size, FileError* error);
    // Why no output may be made at `path`; None when one may.
    FileError OutputRefusal(const std::string& path, OutputMode mode) const;
    FileHandle OpenReplacement(const std::string& path);
    // Write and WriteAt: appends without an offset.
    bool Store(FileHandle file, std::optional<uint64_t> offset, const void* buffer, uint32_t count, uint32_t* written,
        FileError* error);
    // The replacement takes the name of the file it replaces.
    void Place(OpenFile& file);
    std::set<std::string> NamesIn(const std::string& folder) const;

    // Every call holds it: a viewer reads on threads of its own while its owner reads too.
    mutable std::recursive_mutex mutex_;
    std::map<std::string, std::shared_ptr<Node>> files_;
    std::map<std::string, Link> links_;
    std::set<std::string> folders_;
    std::map<std::string, std::shared_ptr<Node>> temporaries_;
    uint64_t temporaryNames_ = 0;
    uint64_t stagedNames_ = 0;
    std::map<FileHandle, OpenFile> open_;
    std::set<std::string> everReadFrom_;
    FileHandle nextHandle_ = 3;
    uint64_t nodes_ = 0;
    int64_t changes_ = 0;
    uint64_t calls_ = 0;
    uint64_t inputOpens_ = 0;
    uint64_t reads_ = 0;
    uint64_t writes_ = 0;
    uint64_t stored_ = 0;
};

} // namespace vantrel
