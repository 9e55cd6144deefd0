#pragma once

// The POSIX file layer, for its two source files only: file_api_posix.cpp (inputs, folders
// and the rest) and file_api_posix_output.cpp (outputs, their replacement and removal).
#include "engine/file_api.h"
#include "engine/replacements.h"

#include <mutex>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace vantrel::posix {

inline constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

// The program's own kind of an errno value.
FileError Kind(int error);
// Sets `*error` when there is one; returns kInvalidHandle.
FileHandle Fail(FileError* error, FileError kind);
FileHandle FailAndClose(int fd, FileError* error, FileError kind);
// Takes the exclusive lock that stands for "no sharing"; closes the file if it can't.
FileHandle LockOrClose(int fd, FileError* error);
// A special file is refused by kind: a folder, or anything that is not a regular file.
FileError NotRegular(const struct stat& info);

class PosixFileApi final : public FileApi {
public:
    FileHandle OpenInput(const std::string& path, uint64_t* size, FileError* error) override;
    FileHandle OpenShared(const std::string& path, uint64_t* size, FileError* error) override;
    FileHandle OpenImage(const std::string& path, uint64_t* size, FileError* error) override;
    bool MakeFolder(const std::string& path, FileError* error) override;
    FileHandle OpenOutput(const std::string& path, OutputMode mode, FileError* error) override;
    bool Finish(FileHandle file, FileError* error) override;
    void Discard(FileHandle file, const std::string& path) override;
    FileHandle CreateTemporary(const std::string& folder, FileError* error) override;
    bool ReadAt(FileHandle file, uint64_t offset, void* buffer, uint32_t count, uint32_t* got) override;
    bool Write(FileHandle file, const void* buffer, uint32_t count, uint32_t* written, FileError* error) override;
    bool WriteAt(FileHandle file, uint64_t offset, const void* buffer, uint32_t count, uint32_t* written,
        FileError* error) override;
    bool MoveNew(const std::string& from, const std::string& to, FileError* error) override;
    bool Stamp(FileHandle file, FileStamp* stamp) override;
    bool SetModifiedTime(FileHandle file, int64_t seconds, FileError* error) override;
    bool Identify(FileHandle file, FileIdentity* identity) override;
    bool IdentityAt(const std::string& path, FileIdentity* identity) override;
    bool Remove(const std::string& path) override;
    Removal RemoveIfSame(const std::string& path, const FileIdentity& identity) override;
    bool TakeBack(FileHandle file, const std::string& path, uint64_t size) override;
    void Close(FileHandle file) override;
    Entry Inspect(const std::string& path) override;
    bool ListFolder(const std::string& path, std::vector<std::string>* names, FileError* error) override;
    bool RemoveFolder(const std::string& path) override;
    bool SameFile(const std::string& first, const std::string& second) override;

private:
    // A new file made under its own name: only its write bits are still to be checked.
    FileHandle Made(int fd, const std::string& path, FileError* error);
    // The file that is to take the place of the regular, writable file at `path`.
    FileHandle Replacement(const std::string& path, FileError* error);

    static std::string_view FolderOf(const std::string& path);
    bool MadeWritableBefore(const std::string& path);
    void RememberMadeWritable(const std::string& path);

    // The folder where the last file made new came out with a write bit. A new file's
    // mode comes from the umask, which this program never changes, and from the folder's
    // default ACL: every later file made there comes out writable too.
    std::mutex madeMutex_;
    std::optional<std::string> madeWritableIn_;
    Replacements replacements_;
};

} // namespace vantrel::posix
