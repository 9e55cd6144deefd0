#include "engine/file_api_win32.h"
#include "engine/wide_text_win32.h"

namespace vantrel::win32 {
namespace {

    constexpr int kNameTries = 16;

    FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info)
    {
        return { info.dwVolumeSerialNumber, (uint64_t { info.nFileIndexHigh } << 32) | info.nFileIndexLow };
    }

    bool Disposed(HANDLE file)
    {
        FILE_DISPOSITION_INFO gone { TRUE };
        return SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone) != 0;
    }

    bool MoveOver(const std::string& from, const std::string& to)
    {
        return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    }

} // namespace

// CREATE_NEW: an existing file is never opened to be written. FILE_FLAG_OPEN_REPARSE_POINT: a
// link that Windows shows as one is opened itself, and refused.
FileHandle Win32FileApi::OpenOutput(const std::string& path, OutputMode mode, FileError* error)
{
    std::wstring wide = WidePath(path);
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        if (mode == OutputMode::Replace && (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)) {
            return Replacement(path, wide, error);
        }
        return FailOpen(wide, error);
    }
    BY_HANDLE_FILE_INFORMATION info {};
    if (FileError kind = NotPlainFile(file, &info); kind != FileError::None) {
        return FailAndClose(file, error, kind);
    }
    return reinterpret_cast<FileHandle>(file);
}

// The old file is opened to be read, without sharing, only to see what it is and that nobody
// holds it. Under Wine a link made by the system beneath looks like the file it leads to: it
// passes, and the new file then takes the link's own name, never writing what it leads to. The
// new file is shared for deletion alone, so that it can take its name while still open.
FileHandle Win32FileApi::Replacement(const std::string& path, const std::wstring& wide, FileError* error)
{
    HANDLE old = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (old == INVALID_HANDLE_VALUE) {
        return FailOpen(wide, error);
    }
    BY_HANDLE_FILE_INFORMATION info {};
    FileError kind = NotPlainFile(old, &info);
    if (kind == FileError::None && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        kind = FileError::ReadOnly;
    }
    CloseHandle(old);
    if (kind != FileError::None) {
        return Fail(error, kind);
    }
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string temporary = Replacements::NameBeside(path);
        HANDLE file = CreateFileW(WidePath(temporary).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            replacements_.Add(reinterpret_cast<FileHandle>(file), { temporary, path });
            return reinterpret_cast<FileHandle>(file);
        }
        if (DWORD code = GetLastError(); code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            return Fail(error, Kind(code));
        }
    }
    return Fail(error, FileError::Other);
}

bool Win32FileApi::Finish(FileHandle file, FileError* error)
{
    std::optional<Replacements::Entry> entry = replacements_.Take(file);
    CloseHandle(Native(file));
    if (!entry || entry->dropped || entry->placed || MoveOver(entry->temporary, entry->path)) {
        return true;
    }
    DWORD code = GetLastError();
    DeleteFileW(WidePath(entry->temporary).c_str());
    Fail(error, code == ERROR_ACCESS_DENIED ? FileError::InUse : Kind(code));
    return false;
}

void Win32FileApi::Close(FileHandle file)
{
    Finish(file, nullptr);
}

// Through the file's own handle, which was opened with the right to delete it.
void Win32FileApi::Discard(FileHandle file, const std::string& path)
{
    std::optional<Replacements::Entry> entry = replacements_.Take(file);
    Disposed(Native(file));
    CloseHandle(Native(file));
    if (entry && entry->placed) {
        DeleteFileW(WidePath(path).c_str());
    }
}

// The file is held without sharing, so it goes through its own handle, when that closes; a
// replacement that goes leaves the old file as it was.
bool Win32FileApi::TakeBack(FileHandle file, const std::string& path, uint64_t size)
{
    if (size == 0) {
        replacements_.SetDropped(file);
        return Disposed(Native(file));
    }
    FILE_END_OF_FILE_INFO end {};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (SetFileInformationByHandle(Native(file), FileEndOfFileInfo, &end, sizeof end) == 0) {
        return false;
    }
    std::optional<Replacements::Entry> entry = replacements_.Find(file);
    if (!entry || entry->placed) {
        return true;
    }
    if (!MoveOver(entry->temporary, path)) {
        return false;
    }
    replacements_.SetPlaced(file);
    return true;
}

bool Win32FileApi::Write(FileHandle file, const void* buffer, uint32_t count, uint32_t* written, FileError* error)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        DWORD n = 0;
        BOOL ok = WriteFile(Native(file), bytes + done, count - done, &n, nullptr);
        if (!ok || n == 0) {
            *written = done;
            Fail(error, ok ? FileError::NoSpace : Kind(GetLastError()));
            return false;
        }
        done += n;
    }
    *written = done;
    return true;
}

// A write at an offset on a handle opened without FILE_FLAG_OVERLAPPED moves the file pointer,
// which Write appends at: it is put back where it was.
bool Win32FileApi::WriteAt(
    FileHandle file, uint64_t offset, const void* buffer, uint32_t count, uint32_t* written, FileError* error)
{
    LARGE_INTEGER none {};
    LARGE_INTEGER appendAt {};
    *written = 0;
    if (SetFilePointerEx(Native(file), none, &appendAt, FILE_CURRENT) == 0) {
        Fail(error, Kind(GetLastError()));
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    uint32_t done = 0;
    bool ok = true;
    while (ok && done < count) {
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD n = 0;
        BOOL wrote = WriteFile(Native(file), bytes + done, count - done, &n, &at);
        ok = wrote != 0 && n != 0;
        if (!ok) {
            Fail(error, wrote != 0 ? FileError::NoSpace : Kind(GetLastError()));
        }
        done += n;
    }
    SetFilePointerEx(Native(file), appendAt, nullptr, FILE_BEGIN);
    *written = done;
    return ok;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails where a name stands.
bool Win32FileApi::MoveNew(const std::string& from, const std::string& to, FileError* error)
{
    if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), 0) != 0) {
        return true;
    }
    DWORD code = GetLastError();
    Fail(error, code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? FileError::Exists : Kind(code));
    return false;
}

// Seconds since 1970 as a FILETIME: 100 ns steps since 1601.
bool Win32FileApi::SetModifiedTime(FileHandle file, int64_t seconds, FileError* error)
{
    constexpr int64_t kSecondsFrom1601 = 11'644'473'600;
    if (seconds < -kSecondsFrom1601) {
        Fail(error, FileError::Other);
        return false;
    }
    auto ticks = static_cast<uint64_t>(seconds + kSecondsFrom1601) * 10'000'000u;
    FILETIME time { static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32) };
    if (SetFileTime(Native(file), nullptr, nullptr, &time) == 0) {
        Fail(error, Kind(GetLastError()));
        return false;
    }
    return true;
}

bool Win32FileApi::Identify(FileHandle file, FileIdentity* identity)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(Native(file), &info)) {
        return false;
    }
    *identity = IdentityOf(info);
    return true;
}

bool Win32FileApi::IdentityAt(const std::string& path, FileIdentity* identity)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (!Information(path, FILE_FLAG_OPEN_REPARSE_POINT, &info)) {
        return false;
    }
    *identity = IdentityOf(info);
    return true;
}

// Checked and removed through one handle, so that nothing can take the file's place between.
Removal Win32FileApi::RemoveIfSame(const std::string& path, const FileIdentity& identity)
{
    HANDLE file = CreateFileW(WidePath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Removal::Missing : Removal::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info {};
    Removal removal = Removal::NotThatFile;
    if (NotPlainFile(file, &info) == FileError::None && IdentityOf(info) == identity) {
        removal = Disposed(file) ? Removal::Removed : Removal::Failed;
    }
    CloseHandle(file);
    return removal;
}

} // namespace vantrel::win32
