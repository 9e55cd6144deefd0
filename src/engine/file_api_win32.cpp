/*
 * Opens files for reading on Windows, makes temporary files, and answers questions about paths and
 * folders. Paths arrive as UTF-8 and go through WidePath before a system call; ListFolder turns
 * the names it finds back with Utf8Text. OpenToRead serves both kinds of input open, which differ
 * only in the share mode, and has NotPlainFile check the handle before its size is used. Errors go
 * from GetLastError through Kind into Fail, with FailOpen looking closer at a denied access. The
 * code must be fetched before any other system call replaces it.
 */
#include "engine/file_api_win32.h"
#include "engine/wide_text_win32.h"

#include <random>

namespace vantrel::win32 {
namespace {

    // Codes newer than MinGW's headers name.
    constexpr DWORD kStoppedOnSymlink = 681;
    constexpr DWORD kDiskQuotaExceeded = 1295;

    // Access denied says little on Windows: the name's own attributes tell a folder, a link
    // and a read-only file apart from a refusal by permissions.
    FileError DeniedKind(const std::wstring& path)
    {
        // This looks at the name again after the open has failed, so it describes what stands
        // there now. If even the attributes can't be read, the refusal is put down to permissions.
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return FileError::NoPermission;
        }
        // A link to a folder carries the directory attribute as well, so the link has to be tested
        // first.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return FileError::IsLink;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return FileError::IsFolder;
        }
        return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? FileError::ReadOnly : FileError::NoPermission;
    }

    uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info)
    {
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 5 give 4,294,967,301.
        return (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }

    constexpr int kTemporaryTries = 16;

    // A name that no other run of this or another process is likely to use.
    std::string TemporaryName()
    {
        std::random_device random;
        // Two 32-bit draws fill the 64-bit token.
        uint64_t token = (uint64_t { random() } << 32) ^ random();
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string name = "vantrel-";
        // Sixteen digits of 4 bits use up the token, lowest first: one that ends in 2f starts the
        // digits with "f2". The order doesn't matter, as the name is never read back.
        for (int i = 0; i < 16; ++i, token >>= 4) {
            name += kDigits[token & 15];
        }
        return name + ".tmp";
    }

    FileHandle OpenToRead(const std::string& path, DWORD share, uint64_t* size, FileError* error)
    {
        std::wstring wide = WidePath(path);
        // OPEN_EXISTING never creates a file. Without FILE_FLAG_BACKUP_SEMANTICS a folder is
        // refused with access denied, which FailOpen then reports as IsFolder.
        HANDLE file
            = CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return FailOpen(wide, error);
        }
        BY_HANDLE_FILE_INFORMATION info {};
        // NotPlainFile fills `info` on the way, so the size needs no second query. The size is
        // stored only once the file is accepted.
        if (FileError kind = NotPlainFile(file, &info); kind != FileError::None) {
            return FailAndClose(file, error, kind);
        }
        *size = SizeOf(info);
        return reinterpret_cast<FileHandle>(file);
    }

} // namespace

FileError Kind(DWORD error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return FileError::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
        return FileError::NotFound;
    case ERROR_CANT_RESOLVE_FILENAME:
    case kStoppedOnSymlink:
        return FileError::IsLink;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return FileError::InUse;
    // With no path at hand this is all the code can say; FailOpen asks DeniedKind instead of
    // coming here.
    case ERROR_ACCESS_DENIED:
        return FileError::NoPermission;
    case ERROR_WRITE_PROTECT:
        return FileError::ReadOnly;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE:
        return FileError::NoSpace;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return FileError::NameTooLong;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return FileError::Exists;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
        return FileError::Io;
    default:
        return FileError::Other;
    }
}

FileHandle Fail(FileError* error, FileError kind)
{
    if (error != nullptr) {
        *error = kind;
    }
    return kInvalidHandle;
}

// The kind is settled by the caller beforehand, so CloseHandle can't disturb the error it came
// from.
FileHandle FailAndClose(HANDLE file, FileError* error, FileError kind)
{
    CloseHandle(file);
    return Fail(error, kind);
}

FileHandle FailOpen(const std::wstring& path, FileError* error)
{
    // The code is fetched first because DeniedKind makes a system call of its own, which may
    // replace it.
    DWORD code = GetLastError();
    return Fail(error, code == ERROR_ACCESS_DENIED ? DeniedKind(path) : Kind(code));
}

FileError NotPlainFile(HANDLE file, BY_HANDLE_FILE_INFORMATION* info)
{
    // Pipes and consoles are sorted out first, as the file information below is meant for files on
    // a disk. `info` is to be relied on only when the result is None.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        return FileError::NotRegularFile;
    }
    if (!GetFileInformationByHandle(file, info)) {
        return Kind(GetLastError());
    }
    if ((info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return FileError::IsLink;
    }
    return (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileError::IsFolder : FileError::None;
}

// Share mode 0 is the "no sharing" of the design: the open fails while another
// program holds the file, and every other open fails while this one holds it.
FileHandle Win32FileApi::OpenInput(const std::string& path, uint64_t* size, FileError* error)
{
    return OpenToRead(path, 0, size, error);
}

FileHandle Win32FileApi::OpenShared(const std::string& path, uint64_t* size, FileError* error)
{
    // Sharing all three lets others go on reading, writing, renaming or deleting the file while it
    // is open here. The open still fails if another holder's own share mode forbids reading.
    return OpenToRead(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, size, error);
}

// Delete-on-close: the system removes the file when its last handle closes, also when
// the program is killed. Not shared, so nothing else opens it meanwhile.
FileHandle Win32FileApi::CreateTemporary(const std::string& folder, FileError* error)
{
    for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
        std::wstring wide = WidePath(JoinPath(folder, TemporaryName()));
        // CREATE_NEW fails where the name is taken, so an existing file is never opened and then
        // deleted on close.
        HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return reinterpret_cast<FileHandle>(file);
        }
        // Only a name already taken is worth another try with a fresh one. A missing folder or a
        // full disk would fail each time, so it is reported at once.
        if (DWORD code = GetLastError(); code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            return Fail(error, Kind(code));
        }
    }
    return Fail(error, FileError::Other);
}

bool Win32FileApi::ReadAt(FileHandle file, uint64_t offset, void* buffer, uint32_t count, uint32_t* got)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        OVERLAPPED at {};
        // The position is passed in two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
        // Adding `done` makes a short read go on where it stopped.
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD n = 0;
        if (!ReadFile(Native(file), bytes + done, count - done, &n, &at)) {
            *got = done;
            // A read that starts at or behind the end fails with ERROR_HANDLE_EOF, which counts as
            // success here. For 100 bytes at offset 950 of a 1000-byte file, the first pass gives
            // 50, the second ends here, and the result is true with 50 in `*got`.
            return GetLastError() == ERROR_HANDLE_EOF;
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    *got = done;
    return true;
}

bool Win32FileApi::Stamp(FileHandle file, FileStamp* stamp)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(Native(file), &info)) {
        return false;
    }
    stamp->size = SizeOf(info);
    FILETIME written = info.ftLastWriteTime;
    // FILETIME counts steps of 100 ns since 1601, unlike the nanoseconds since 1970 of the POSIX
    // layer, so a stamp compares only with others taken on the same platform.
    stamp->modified
        = static_cast<int64_t>((static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
    return true;
}

bool Win32FileApi::Remove(const std::string& path)
{
    return DeleteFileW(WidePath(path).c_str()) != 0;
}

bool Win32FileApi::MakeFolder(const std::string& path, FileError* error)
{
    std::wstring wide = WidePath(path);
    if (CreateDirectoryW(wide.c_str(), nullptr) != 0) {
        return true;
    }
    // The code is saved before GetFileAttributesW, which may set a new one.
    DWORD code = GetLastError();
    DWORD attributes = GetFileAttributesW(wide.c_str());
    // A folder that already stands there is as good as a new one. Any other thing under that name
    // ends as NotRegularFile below.
    if (code == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return true;
    }
    Fail(error, code == ERROR_ALREADY_EXISTS ? FileError::NotRegularFile : Kind(code));
    return false;
}

// A reparse point is a link or a junction: either may lead anywhere.
Entry Win32FileApi::Inspect(const std::string& path)
{
    DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return {};
    }
    // The order matters: a junction has the directory attribute too, and must come out as a link
    // so that a caller doesn't take it for a plain folder.
    EntryKind kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::Link
        : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0                ? EntryKind::Folder
        : (attributes & FILE_ATTRIBUTE_DEVICE) != 0                   ? EntryKind::Other
                                                                      : EntryKind::File;
    // Windows ignores the read-only mark of a folder (Explorer sets it on folders it customises).
    return { kind, kind == EntryKind::Folder || (attributes & FILE_ATTRIBUTE_READONLY) == 0 };
}

bool Win32FileApi::ListFolder(const std::string& path, std::vector<std::string>* names, FileError* error)
{
    WIN32_FIND_DATAW found {};
    // The pattern lists the folder's content rather than the folder itself. This call already
    // delivers the first entry, which is why the loop tests at its end.
    HANDLE search = FindFirstFileW((WidePath(path.empty() ? "." : path) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        Fail(error, Kind(GetLastError()));
        return false;
    }
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names->push_back(Utf8Text(name));
        }
    } while (FindNextFileW(search, &found) != 0);
    // FindNextFileW returns 0 both at the end and on an error, and only the code tells which. It
    // is read before FindClose can replace it; names found until then stay in the list.
    DWORD code = GetLastError();
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES) {
        Fail(error, Kind(code));
        return false;
    }
    return true;
}

bool Win32FileApi::RemoveFolder(const std::string& path)
{
    // RemoveDirectoryW removes only an empty folder, so the content has to go first.
    return RemoveDirectoryW(WidePath(path).c_str()) != 0;
}

bool Win32FileApi::SameFile(const std::string& first, const std::string& second)
{
    BY_HANDLE_FILE_INFORMATION a {}, b {};
    // With no extra flags the opens follow links, so a link and its target count as the same file.
    // A file index is unique only within its volume, hence the serial number.
    return Information(first, 0, &a) && Information(second, 0, &b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber
        && a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

bool Win32FileApi::Information(const std::string& path, DWORD flags, BY_HANDLE_FILE_INFORMATION* info)
{
    // Access 0 asks for attributes only, so this works also on a file that OpenInput holds
    // unshared. FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened.
    HANDLE file = CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool ok = GetFileInformationByHandle(file, info) != 0;
    CloseHandle(file);
    return ok;
}

} // namespace vantrel::win32

namespace vantrel {

FileApi& PlatformFiles()
{
    // Built at the first call, which C++ makes once only even when threads race for it; all
    // callers share this object.
    static win32::Win32FileApi files;
    return files;
}

// Large pages need a privilege that a user rarely holds; the table stays as it is.
void AdviseLargeTable(void* /*table*/, size_t /*bytes*/)
{
}

} // namespace vantrel
