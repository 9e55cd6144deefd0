#pragma once

// The Win32 file layer, for its two source files only: file_api_win32.cpp (inputs, folders
// and the rest) and file_api_win32_output.cpp (outputs, their replacement and removal).
#include "engine/file_api.h"
#include "engine/replacements.h"

#include <string>
#include <windows.h>

namespace vantrel::win32 {

// The program's own kind of a system error code.
FileError Kind(DWORD error);
// Sets `*error` when there is one; returns kInvalidHandle.
FileHandle Fail(FileError* error, FileError kind);
FileHandle FailAndClose(HANDLE file, FileError* error, FileError kind);
// Why opening `path` just failed, as GetLastError tells, with access denied told apart.
FileHandle FailOpen(const std::wstring& path, FileError* error);
// What stands under the name, once open: only a plain file on a disk is taken (None).
FileError NotPlainFile(HANDLE file, BY_HANDLE_FILE_INFORMATION* info);

inline HANDLE Native(FileHandle file)
{
    return reinterpret_cast<HANDLE>(file);
}

class Win32FileApi final : public FileApi {
public:
    FileHandle OpenInput(const std::string& path, uint64_t* size, FileError* error) override;
    FileHandle OpenShared(const std::string& path, uint64_t* size, FileError* error) override;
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
    bool Identify(FileHandle file, FileIdentity* identity) override;
    bool IdentityAt(const std::string& path, FileIdentity* identity) override;
    bool Remove(const std::string& path) override;
    Removal RemoveIfSame(const std::string& path, const FileIdentity& identity) override;
    bool TakeBack(FileHandle file, const std::string& path, uint64_t size) override;
    bool SetModifiedTime(FileHandle file, int64_t seconds, FileError* error) override;
    bool MakeFolder(const std::string& path, FileError* error) override;
    void Close(FileHandle file) override;
    Entry Inspect(const std::string& path) override;
    bool ListFolder(const std::string& path, std::vector<std::string>* names, FileError* error) override;
    bool RemoveFolder(const std::string& path) override;
    bool SameFile(const std::string& first, const std::string& second) override;

private:
    // The file that is to take the place of the plain, writable file at `path`.
    FileHandle Replacement(const std::string& path, const std::wstring& wide, FileError* error);
    // Opened for no access at all, so that neither a lock nor a share mode stands in the way;
    // `flags` may add FILE_FLAG_OPEN_REPARSE_POINT, to see a link itself.
    static bool Information(const std::string& path, DWORD flags, BY_HANDLE_FILE_INFORMATION* info);

    Replacements replacements_;
};

} // namespace vantrel::win32
