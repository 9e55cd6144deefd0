#include "engine/file_api_posix.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel::posix {
namespace {

    constexpr int kNameTries = 16;

    // Writes all `count` bytes at the file's offset, or with `at` of 0 or more at that position;
    // a write that takes no byte is a full device.
    bool WriteAll(int fd, off_t at, const void* buffer, uint32_t count, uint32_t* written, FileError* error)
    {
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        uint32_t done = 0;
        while (done < count) {
            ssize_t n
                = at < 0 ? write(fd, bytes + done, count - done) : pwrite(fd, bytes + done, count - done, at + done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                *written = done;
                Fail(error, n == 0 ? FileError::NoSpace : Kind(errno));
                return false;
            }
            done += static_cast<uint32_t>(n);
        }
        *written = done;
        return true;
    }

    FileIdentity IdentityOf(const struct stat& info)
    {
        return { static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino) };
    }

} // namespace

// O_EXCL: an existing file is never opened to be written. O_NOFOLLOW: a link planted under an
// output's name never redirects the write.
FileHandle PosixFileApi::OpenOutput(const std::string& path, OutputMode mode, FileError* error)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
        return Made(fd, path, error);
    }
    if (errno != EEXIST || mode == OutputMode::CreateNew) {
        return Fail(error, Kind(errno));
    }
    return Replacement(path, error);
}

// A file that O_EXCL made is a new, empty, regular file: only its write bits are still to be
// seen, and those a file made where one came out writable has too. It is this run's alone
// without a lock, which would bind only those who ask for one: the system call goes to taking
// its identity instead, so that making a file costs what it did.
FileHandle PosixFileApi::Made(int fd, const std::string& path, FileError* error)
{
    if (MadeWritableBefore(path)) {
        return fd;
    }
    struct stat info { };
    if (fstat(fd, &info) != 0) {
        return FailAndClose(fd, error, Kind(errno));
    }
    // A read-only file stays untouched, also for a user whom permissions don't bind.
    if ((info.st_mode & kAnyWriteBit) == 0) {
        return FailAndClose(fd, error, FileError::ReadOnly);
    }
    RememberMadeWritable(path);
    return fd;
}

// The old file is opened to be read only, to see what it is, and held until the new one has
// taken its place, so that another holder keeps it as the platform's no sharing would. The new
// file gets the old one's permissions.
FileHandle PosixFileApi::Replacement(const std::string& path, FileError* error)
{
    int old = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (old < 0) {
        return Fail(error, Kind(errno));
    }
    struct stat info { };
    if (fstat(old, &info) != 0) {
        return FailAndClose(old, error, Kind(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return FailAndClose(old, error, NotRegular(info));
    }
    if ((info.st_mode & kAnyWriteBit) == 0) {
        return FailAndClose(old, error, FileError::ReadOnly);
    }
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return FailAndClose(old, error, Kind(errno));
    }
    if (LockOrClose(old, error) == kInvalidHandle) {
        return kInvalidHandle;
    }
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        std::string temporary = Replacements::NameBeside(path);
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return FailAndClose(old, error, Kind(errno));
        }
        fchmod(fd, info.st_mode & 0777);
        replacements_.Add(fd, { temporary, path, old });
        return fd;
    }
    return FailAndClose(old, error, FileError::Other);
}

bool PosixFileApi::Finish(FileHandle file, FileError* error)
{
    std::optional<Replacements::Entry> entry = replacements_.Take(file);
    if (!entry) {
        close(static_cast<int>(file));
        return true;
    }
    bool ok = entry->dropped || entry->placed || rename(entry->temporary.c_str(), entry->path.c_str()) == 0;
    if (!ok) {
        Fail(error, Kind(errno));
        unlink(entry->temporary.c_str());
    }
    close(static_cast<int>(file));
    close(static_cast<int>(entry->old));
    return ok;
}

void PosixFileApi::Close(FileHandle file)
{
    Finish(file, nullptr);
}

void PosixFileApi::Discard(FileHandle file, const std::string& path)
{
    std::optional<Replacements::Entry> entry = replacements_.Take(file);
    if (!entry || entry->placed) {
        unlink(path.c_str());
    } else if (!entry->dropped) {
        unlink(entry->temporary.c_str());
    }
    close(static_cast<int>(file));
    if (entry) {
        close(static_cast<int>(entry->old));
    }
}

// A replacement cut back to nothing loses its own name, and the old file keeps its place.
bool PosixFileApi::TakeBack(FileHandle file, const std::string& path, uint64_t size)
{
    int fd = static_cast<int>(file);
    std::optional<Replacements::Entry> entry = replacements_.Find(file);
    if (!entry || entry->placed) {
        return size == 0 ? unlink(path.c_str()) == 0 : ftruncate(fd, static_cast<off_t>(size)) == 0;
    }
    if (size == 0) {
        replacements_.SetDropped(file);
        return entry->dropped || unlink(entry->temporary.c_str()) == 0;
    }
    if (ftruncate(fd, static_cast<off_t>(size)) != 0 || rename(entry->temporary.c_str(), path.c_str()) != 0) {
        return false;
    }
    replacements_.SetPlaced(file);
    return true;
}

bool PosixFileApi::Write(FileHandle file, const void* buffer, uint32_t count, uint32_t* written, FileError* error)
{
    return WriteAll(static_cast<int>(file), -1, buffer, count, written, error);
}

// pwrite leaves the offset that Write appends at where it was.
bool PosixFileApi::WriteAt(
    FileHandle file, uint64_t offset, const void* buffer, uint32_t count, uint32_t* written, FileError* error)
{
    return WriteAll(static_cast<int>(file), static_cast<off_t>(offset), buffer, count, written, error);
}

// RENAME_NOREPLACE decides in one step; a file system without it gets a second name, which
// fails as well where one stands, and then loses the first.
bool PosixFileApi::MoveNew(const std::string& from, const std::string& to, FileError* error)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        Fail(error, errno == EEXIST ? FileError::Exists : Kind(errno));
        return false;
    }
    if (link(from.c_str(), to.c_str()) != 0) {
        Fail(error, errno == EEXIST ? FileError::Exists : Kind(errno));
        return false;
    }
    unlink(from.c_str());
    return true;
}

bool PosixFileApi::SetModifiedTime(FileHandle file, int64_t seconds, FileError* error)
{
    // The access time stays; only the modification time tells the message's date.
    struct timespec times[2] = { { 0, UTIME_OMIT }, { static_cast<time_t>(seconds), 0 } };
    if (futimens(static_cast<int>(file), times) != 0) {
        Fail(error, Kind(errno));
        return false;
    }
    return true;
}

bool PosixFileApi::Identify(FileHandle file, FileIdentity* identity)
{
    struct stat info { };
    if (fstat(static_cast<int>(file), &info) != 0) {
        return false;
    }
    *identity = IdentityOf(info);
    return true;
}

bool PosixFileApi::IdentityAt(const std::string& path, FileIdentity* identity)
{
    struct stat info { };
    if (lstat(path.c_str(), &info) != 0) {
        return false;
    }
    *identity = IdentityOf(info);
    return true;
}

Removal PosixFileApi::RemoveIfSame(const std::string& path, const FileIdentity& identity)
{
    struct stat info { };
    if (lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? Removal::Missing : Removal::Failed;
    }
    if (!S_ISREG(info.st_mode) || !(IdentityOf(info) == identity)) {
        return Removal::NotThatFile;
    }
    if (unlink(path.c_str()) == 0) {
        return Removal::Removed;
    }
    return errno == ENOENT ? Removal::Missing : Removal::Failed;
}

std::string_view PosixFileApi::FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
}

bool PosixFileApi::MadeWritableBefore(const std::string& path)
{
    std::lock_guard lock(madeMutex_);
    return madeWritableIn_ && *madeWritableIn_ == FolderOf(path);
}

void PosixFileApi::RememberMadeWritable(const std::string& path)
{
    std::lock_guard lock(madeMutex_);
    madeWritableIn_ = std::string(FolderOf(path));
}

} // namespace vantrel::posix
