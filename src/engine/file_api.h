#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// A file as the engine sees it; kInvalidHandle while closed. Wide enough for any
// platform's own handle.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kInvalidHandle = -1;

// Why a file operation failed, in the program's own terms, the same on every platform.
enum class FileError : uint8_t {
    None,
    NotFound, // no such file, or a folder on the way is missing
    IsFolder, // a folder stands where a file was expected
    NotRegularFile, // a device, a pipe or another special file
    IsLink, // a link stands under a name that is never followed
    InUse, // another program holds the file
    NoPermission, // the system refused access
    ReadOnly, // the file is marked read-only and is left as it is
    NoSpace, // the device or the user's quota is full
    NameTooLong,
    Exists, // a file stands under the name, and is not this run's to replace
    Io, // the device failed
    Other,
};

// What identifies one state of a file's contents, to notice a change by another writer.
struct FileStamp {
    uint64_t size = 0;
    int64_t modified = 0; // in the platform's finest unit

    bool operator==(const FileStamp&) const = default;
};

// What tells one file from every other while it exists: its volume (a device, or a volume's
// serial number) and its number there. Every name that leads to the file gives the same one.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t file = 0;

    bool operator==(const FileIdentity&) const = default;
};

// Whether a new output file may take the place of one that is there already.
enum class OutputMode : uint8_t {
    CreateNew, // fails with Exists when anything stands under the name
    Replace, // an existing regular, writable file is replaced by the new one once it is closed
};

// How a removal of one file in particular ended.
enum class Removal : uint8_t {
    Removed,
    Missing, // nothing stands under the name
    NotThatFile, // something else stands there (another file, a link, a folder), and stays
    Failed, // the file could not be removed
};

// What stands under a name; a link is a link, never followed.
enum class EntryKind : uint8_t { Missing, File, Folder, Link, Other };

struct Entry {
    EntryKind kind = EntryKind::Missing;
    bool writable = false; // a file or folder whose permissions let it be written
};

// Everything the engine and its front ends need of a file system. An operation that fails says why through
// its `error` argument, when one is given.
class FileApi {
public:
    virtual ~FileApi() = default;

    // Read only, regular files only, held without sharing: a file that another holder
    // has locked fails, and so does a second open while this handle is open.
    virtual FileHandle OpenInput(const std::string& path, uint64_t* size, FileError* error) = 0;

    // Read only, for the carve: a regular file or a block device, whose size comes from the
    // device itself. Not held: a disk cannot be locked like a file. This default takes
    // regular files only.
    virtual FileHandle OpenImage(const std::string& path, uint64_t* size, FileError* error)
    {
        return OpenInput(path, size, error);
    }

    // Read only and shared: other programs may read, change or hold the file meanwhile, and
    // Stamp tells when they have changed it. For reading messages again once a run has let the
    // mailbox go. This default holds the file as OpenInput does.
    virtual FileHandle OpenShared(const std::string& path, uint64_t* size, FileError* error)
    {
        return OpenInput(path, size, error);
    }

    // Makes one folder; true when it exists afterwards. This default makes none.
    virtual bool MakeFolder(const std::string& /*path*/, FileError* error)
    {
        if (error != nullptr) {
            *error = FileError::Other;
        }
        return false;
    }

    // Write only; an existing file is never opened to be written. Where the name is free, the
    // file is made under it, this run's alone: held without sharing on Windows, and on POSIX
    // made with O_EXCL, where a lock would bind only those who ask for one. With Replace, where a regular, writable
    // file stands that nobody holds, the new file is made beside it under a name of its own and takes the old one's
    // place when it is closed, so that no other name of the old file (a hard link, or a link that Wine shows as a plain
    // file) ever sees a byte of it. A link seen as one, a folder, a special or a read-only file under the name fails.
    virtual FileHandle OpenOutput(const std::string& path, OutputMode mode, FileError* error) = 0;

    // Closes an output file as Close does, and tells whether it now stands under its name: a
    // replacement that could not take the old file's place goes, and the old file stays.
    virtual bool Finish(FileHandle file, FileError* /*error*/)
    {
        Close(file);
        return true;
    }

    // Closes the output file made as `path` and takes it away: a new file goes, and a
    // replacement goes without having taken the old file's place.
    virtual void Discard(FileHandle file, const std::string& path)
    {
        Close(file);
        Remove(path);
    }

    // A new file in `folder`, open to write and to read back, that no name leads to once the
    // call returns (on Windows, none once it is closed): however the program ends, it leaves
    // nothing behind. Writes append; Close discards it. This default makes none.
    virtual FileHandle CreateTemporary(const std::string& /*folder*/, FileError* error)
    {
        if (error != nullptr) {
            *error = FileError::Other;
        }
        return kInvalidHandle;
    }

    // Reads up to `count` bytes at `offset`. Fewer than `count` only at the end of the
    // file; false when the read itself fails.
    virtual bool ReadAt(FileHandle file, uint64_t offset, void* buffer, uint32_t count, uint32_t* got) = 0;

    // Appends `count` bytes. False, with the reason, unless all of them were stored;
    // `*written` says how many were.
    virtual bool Write(FileHandle file, const void* buffer, uint32_t count, uint32_t* written, FileError* error) = 0;

    // Writes all `count` bytes at `offset` of an open output file, past its end too, and leaves
    // where Write appends unchanged: a file whose head is known only at its end (a .pst) writes
    // it last. False, with the reason, unless all were stored; `*written` says how many were.
    virtual bool WriteAt(FileHandle /*file*/, uint64_t /*offset*/, const void* /*buffer*/, uint32_t /*count*/,
        uint32_t* written, FileError* error)
    {
        *written = 0;
        if (error != nullptr) {
            *error = FileError::Other;
        }
        return false;
    }

    // Gives the closed file at `from` the name `to` in the same folder or volume, never over
    // anything: Exists when something stands under `to` (a Maildir delivery's rename into cur).
    virtual bool MoveNew(const std::string& /*from*/, const std::string& /*to*/, FileError* error)
    {
        if (error != nullptr) {
            *error = FileError::Other;
        }
        return false;
    }

    // The size and modification time of an open file.
    virtual bool Stamp(FileHandle file, FileStamp* stamp) = 0;

    // Sets the modification time of an open output file to `seconds` since the epoch (UTC),
    // so that it shows when its message was written. False, with the reason, when it can't.
    virtual bool SetModifiedTime(FileHandle /*file*/, int64_t /*seconds*/, FileError* error)
    {
        if (error != nullptr) {
            *error = FileError::Other;
        }
        return false;
    }

    // The identity of an open file; false when the system does not tell it.
    virtual bool Identify(FileHandle /*file*/, FileIdentity* /*identity*/) { return false; }

    // The identity of what stands at `path`, a link's own, never what it leads to; false when
    // nothing stands there or the system does not tell it.
    virtual bool IdentityAt(const std::string& /*path*/, FileIdentity* /*identity*/) { return false; }

    // Removes a file that this program created; false when it cannot.
    virtual bool Remove(const std::string& path) = 0;

    // Removes `path` only when a regular file with `identity` stands there, never a link.
    virtual Removal RemoveIfSame(const std::string& /*path*/, const FileIdentity& /*identity*/)
    {
        return Removal::Failed;
    }

    // Cuts the open output `file` (made as `path`) back to `size` bytes, from any thread, for a
    // program about to end at once. At 0 the file goes, at once or when it is closed, and a
    // file it was to replace stays as it was; above 0 it stands under its name at once.
    virtual bool TakeBack(FileHandle /*file*/, const std::string& path, uint64_t size)
    {
        return size == 0 && Remove(path);
    }

    virtual void Close(FileHandle file) = 0;

    // What stands at `path`, a link told as such.
    virtual Entry Inspect(const std::string& path) = 0;

    // The names in folder `path`, without "." and ".."; false, with the reason, when the
    // folder cannot be read.
    virtual bool ListFolder(const std::string& path, std::vector<std::string>* names, FileError* error) = 0;

    // Removes `path` when it is an empty folder; false otherwise.
    virtual bool RemoveFolder(const std::string& path) = 0;

    // True when both names lead to one and the same existing file.
    virtual bool SameFile(const std::string& first, const std::string& second) = 0;
};

// The real file system of this platform.
FileApi& PlatformFiles();

// Joins a folder and a file name; an empty folder names the current directory. Every
// platform takes '/' as a separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// A hint that `table` (`bytes` long, not touched yet) is large and filled front to back:
// the platform may back it with large pages, so that filling it costs far fewer page
// faults. Nothing else changes, whether the hint is taken or not.
void AdviseLargeTable(void* table, size_t bytes);

} // namespace vantrel
