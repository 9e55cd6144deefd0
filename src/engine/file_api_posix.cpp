/*
 * Opens files for reading on POSIX systems and answers questions about paths and folders. An open
 * goes from path to descriptor to fstat, so the type check and the size belong to the very file
 * that was opened; that descriptor is itself the FileHandle which ReadAt and Stamp take later.
 * Failures run from errno through Kind into Fail, and errno must be read before another system
 * call can change it. PlatformFiles hands out one shared instance.
 */
#include "engine/file_api_posix.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vantrel::posix {

FileError Kind(int error)
{
    switch (error) {
    case 0:
        return FileError::None;
    case ENOENT:
    case ENOTDIR:
        return FileError::NotFound;
    case EISDIR:
        return FileError::IsFolder;
    // Besides a loop of links, open gives ELOOP for a link met under O_NOFOLLOW, as Replacement
    // asks for.
    case ELOOP:
        return FileError::IsLink;
    case ENXIO: // a FIFO without a reader, or a device that is not there
        return FileError::NotRegularFile;
    case EWOULDBLOCK:
    case ETXTBSY:
        return FileError::InUse;
    case EACCES:
    case EPERM:
        return FileError::NoPermission;
    case EROFS:
        return FileError::ReadOnly;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileError::NoSpace;
    case ENAMETOOLONG:
        return FileError::NameTooLong;
    case EEXIST:
        return FileError::Exists;
    case EIO:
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

// A caller's Kind(errno) is worked out as an argument, before close runs and may set errno anew.
FileHandle FailAndClose(int fd, FileError* error, FileError kind)
{
    close(fd);
    return Fail(error, kind);
}

FileHandle LockOrClose(int fd, FileError* error)
{
    // LOCK_NB fails with EWOULDBLOCK instead of waiting, and Kind turns that into InUse. The lock
    // goes with the open file, so closing the descriptor gives it up; it binds only programs that
    // call flock too.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return fd;
    }
    return FailAndClose(fd, error, Kind(errno));
}

FileError NotRegular(const struct stat& info)
{
    return S_ISDIR(info.st_mode) ? FileError::IsFolder : FileError::NotRegularFile;
}

FileHandle PosixFileApi::OpenInput(const std::string& path, uint64_t* size, FileError* error)
{
    // The size is already stored when the lock is refused, so it counts only along with a valid
    // handle.
    FileHandle fd = OpenShared(path, size, error);
    return fd == kInvalidHandle ? kInvalidHandle : LockOrClose(static_cast<int>(fd), error);
}

FileHandle PosixFileApi::OpenShared(const std::string& path, uint64_t* size, FileError* error)
{
    // O_NONBLOCK: a FIFO must not hang the open; it is refused below.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return Fail(error, Kind(errno));
    }
    struct stat info { };
    if (fstat(fd, &info) != 0) {
        return FailAndClose(fd, error, Kind(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return FailAndClose(fd, error, NotRegular(info));
    }
    *size = static_cast<uint64_t>(info.st_size);
    return fd;
}

// A block device's st_size is 0: its size is where its end lies.
FileHandle PosixFileApi::OpenImage(const std::string& path, uint64_t* size, FileError* error)
{
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return Fail(error, Kind(errno));
    }
    struct stat info { };
    if (fstat(fd, &info) != 0) {
        return FailAndClose(fd, error, Kind(errno));
    }
    if (S_ISREG(info.st_mode)) {
        *size = static_cast<uint64_t>(info.st_size);
    } else if (S_ISBLK(info.st_mode)) {
        // The seek leaves the offset at the end. ReadAt names its own position for each pread, so
        // nothing has to be wound back.
        off_t end = lseek(fd, 0, SEEK_END);
        if (end < 0) {
            return FailAndClose(fd, error, Kind(errno));
        }
        *size = static_cast<uint64_t>(end);
    } else {
        return FailAndClose(fd, error, NotRegular(info));
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

bool PosixFileApi::MakeFolder(const std::string& path, FileError* error)
{
    if (mkdir(path.c_str(), 0777) == 0) {
        return true;
    }
    // The stat below may overwrite errno, so mkdir's reason is kept first.
    int why = errno;
    struct stat info { };
    // stat follows links, so a link that leads to a folder passes as a folder that already exists.
    if (why == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return true;
    }
    Fail(error, why == EEXIST ? FileError::Other : Kind(why));
    return false;
}

// O_TMPFILE makes a file without a name; where the file system cannot, a file made under
// a name of our own loses that name at once.
FileHandle PosixFileApi::CreateTemporary(const std::string& folder, FileError* error)
{
    std::string at = folder.empty() ? std::string(".") : folder;
#ifdef O_TMPFILE
    int fd = open(at.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        return fd;
    }
    // These codes say that O_TMPFILE itself is not supported, and only they lead on to the named
    // file. Any other error, such as a full disk, ends the call here.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return Fail(error, Kind(errno));
    }
#endif
    std::string name = JoinPath(at, "vantrel-XXXXXX");
    // mkostemp writes the name it chose into the string, which is how unlink below finds the file.
    int named = mkostemp(name.data(), O_CLOEXEC);
    if (named < 0) {
        return Fail(error, Kind(errno));
    }
    if (unlink(name.c_str()) != 0) {
        return FailAndClose(named, error, Kind(errno));
    }
    return named;
}

bool PosixFileApi::ReadAt(FileHandle file, uint64_t offset, void* buffer, uint32_t count, uint32_t* got)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        // pread may return fewer bytes than asked for, so each pass goes on behind what has
        // arrived.
        ssize_t n = pread(static_cast<int>(file), bytes + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *got = done;
            return false;
        }
        // The end of the file is no error: 100 bytes asked for at offset 950 of a 1000-byte file
        // give 50, then 0, and the call returns true with 50 in `*got`.
        if (n == 0) {
            break;
        }
        done += static_cast<uint32_t>(n);
    }
    *got = done;
    return true;
}

bool PosixFileApi::Stamp(FileHandle file, FileStamp* stamp)
{
    struct stat info { };
    if (fstat(static_cast<int>(file), &info) != 0) {
        return false;
    }
    stamp->size = static_cast<uint64_t>(info.st_size);
    // Nanoseconds since 1970: 5 s and 20 ns become 5,000,000,020. The cast comes first so that the
    // product is made in 64 bits.
    stamp->modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return true;
}

bool PosixFileApi::Remove(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}

Entry PosixFileApi::Inspect(const std::string& path)
{
    struct stat info { };
    if (lstat(path.c_str(), &info) != 0) {
        return {};
    }
    EntryKind kind = S_ISLNK(info.st_mode) ? EntryKind::Link
        : S_ISDIR(info.st_mode)            ? EntryKind::Folder
        : S_ISREG(info.st_mode)            ? EntryKind::File
                                           : EntryKind::Other;
    // The flag tells whether anyone has a write bit, not whether this user may write.
    return { kind, (info.st_mode & kAnyWriteBit) != 0 };
}

bool PosixFileApi::ListFolder(const std::string& path, std::vector<std::string>* names, FileError* error)
{
    DIR* folder = opendir(path.empty() ? "." : path.c_str());
    if (folder == nullptr) {
        Fail(error, Kind(errno));
        return false;
    }
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    while (const dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names->push_back(std::move(name));
        }
    }
    // closedir may change errno, so it is saved first. Names read before an error stay in the
    // list.
    int why = errno;
    closedir(folder);
    if (why != 0) {
        Fail(error, Kind(why));
    }
    return why == 0;
}

bool PosixFileApi::RemoveFolder(const std::string& path)
{
    return rmdir(path.c_str()) == 0;
}

bool PosixFileApi::SameFile(const std::string& first, const std::string& second)
{
    struct stat a {
    }, b {};
    // An inode number is unique only within its device, so both must match. A path that can't be
    // looked up equals nothing, not even itself.
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
}

} // namespace vantrel::posix

namespace vantrel {

FileApi& PlatformFiles()
{
    static posix::PosixFileApi files;
    return files;
}

void AdviseLargeTable(void* table, size_t bytes)
{
    auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down, so that only whole pages inside the table are
    // advised. With 4096-byte pages, a table at 0x1010 of 0x3000 bytes gives 0x2000 to 0x4000.
    auto first = (reinterpret_cast<uintptr_t>(table) + page - 1) & ~(page - 1);
    auto end = (reinterpret_cast<uintptr_t>(table) + bytes) & ~(page - 1);
    // A table that holds no whole page can have its end at or below its start, and the unsigned
    // difference would wrap.
    if (end > first) {
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
}

} // namespace vantrel
