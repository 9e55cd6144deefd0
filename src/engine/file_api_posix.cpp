#include "engine/file_api.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {

    constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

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

    FileHandle FailAndClose(int fd, FileError* error, FileError kind)
    {
        close(fd);
        return Fail(error, kind);
    }

    // Takes the exclusive lock that stands for "no sharing"; closes the file if it can't.
    FileHandle LockOrClose(int fd, FileError* error)
    {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return fd;
        }
        return FailAndClose(fd, error, Kind(errno));
    }

    // A special file is refused by kind: a folder, or anything that is not a regular file.
    FileError NotRegular(const struct stat& info)
    {
        return S_ISDIR(info.st_mode) ? FileError::IsFolder : FileError::NotRegularFile;
    }

    class PosixFileApi final : public FileApi {
    public:
        FileHandle OpenInput(const std::string& path, uint64_t* size, FileError* error) override
        {
            FileHandle fd = OpenShared(path, size, error);
            return fd == kInvalidHandle ? kInvalidHandle : LockOrClose(static_cast<int>(fd), error);
        }

        FileHandle OpenShared(const std::string& path, uint64_t* size, FileError* error) override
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
        FileHandle OpenImage(const std::string& path, uint64_t* size, FileError* error) override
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

        bool MakeFolder(const std::string& path, FileError* error) override
        {
            if (mkdir(path.c_str(), 0777) == 0) {
                return true;
            }
            int why = errno;
            struct stat info { };
            if (why == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                return true;
            }
            Fail(error, why == EEXIST ? FileError::Other : Kind(why));
            return false;
        }

        FileHandle OpenOutput(const std::string& path, OutputMode mode, FileError* error) override
        {
            // O_NOFOLLOW: a link planted under a message's name must not redirect the write.
            int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
            bool made = mode == OutputMode::CreateNew;
            int fd = open(path.c_str(), made ? flags | O_EXCL : flags, 0666);
            if (fd < 0) {
                return Fail(error, Kind(errno));
            }
            // A file that O_EXCL made is a new, empty, regular file: only its write bits are
            // still to be seen, and those a file made where one came out writable has too.
            if (made && MadeWritableBefore(path)) {
                return LockOrClose(fd, error);
            }
            struct stat info { };
            if (fstat(fd, &info) != 0) {
                return FailAndClose(fd, error, Kind(errno));
            }
            if (!S_ISREG(info.st_mode)) {
                return FailAndClose(fd, error, NotRegular(info));
            }
            // A read-only file stays untouched, also for a user whom permissions don't bind.
            if ((info.st_mode & kAnyWriteBit) == 0) {
                return FailAndClose(fd, error, FileError::ReadOnly);
            }
            if (LockOrClose(fd, error) == kInvalidHandle) {
                return kInvalidHandle;
            }
            if (info.st_size != 0 && ftruncate(fd, 0) != 0) {
                return FailAndClose(fd, error, Kind(errno));
            }
            if (made) {
                RememberMadeWritable(path);
            }
            return fd;
        }

        // O_TMPFILE makes a file without a name; where the file system cannot, a file made under
        // a name of our own loses that name at once.
        FileHandle CreateTemporary(const std::string& folder, FileError* error) override
        {
            std::string at = folder.empty() ? std::string(".") : folder;
#ifdef O_TMPFILE
            int fd = open(at.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                return fd;
            }
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                return Fail(error, Kind(errno));
            }
#endif
            std::string name = JoinPath(at, "vantrel-XXXXXX");
            int named = mkostemp(name.data(), O_CLOEXEC);
            if (named < 0) {
                return Fail(error, Kind(errno));
            }
            if (unlink(name.c_str()) != 0) {
                return FailAndClose(named, error, Kind(errno));
            }
            return named;
        }

        bool ReadAt(FileHandle file, uint64_t offset, void* buffer, uint32_t count, uint32_t* got) override
        {
            auto* bytes = static_cast<unsigned char*>(buffer);
            uint32_t done = 0;
            while (done < count) {
                ssize_t n
                    = pread(static_cast<int>(file), bytes + done, count - done, static_cast<off_t>(offset + done));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n < 0) {
                    *got = done;
                    return false;
                }
                if (n == 0) {
                    break;
                }
                done += static_cast<uint32_t>(n);
            }
            *got = done;
            return true;
        }

        bool Write(FileHandle file, const void* buffer, uint32_t count, uint32_t* written, FileError* error) override
        {
            const auto* bytes = static_cast<const unsigned char*>(buffer);
            uint32_t done = 0;
            while (done < count) {
                ssize_t n = write(static_cast<int>(file), bytes + done, count - done);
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

        bool Stamp(FileHandle file, FileStamp* stamp) override
        {
            struct stat info { };
            if (fstat(static_cast<int>(file), &info) != 0) {
                return false;
            }
            stamp->size = static_cast<uint64_t>(info.st_size);
            stamp->modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
            return true;
        }

        bool SetModifiedTime(FileHandle file, int64_t seconds, FileError* error) override
        {
            // The access time stays; only the modification time tells the message's date.
            struct timespec times[2] = { { 0, UTIME_OMIT }, { static_cast<time_t>(seconds), 0 } };
            if (futimens(static_cast<int>(file), times) != 0) {
                Fail(error, Kind(errno));
                return false;
            }
            return true;
        }

        bool Remove(const std::string& path) override
        {
            return unlink(path.c_str()) == 0;
        }

        Entry Inspect(const std::string& path) override
        {
            struct stat info { };
            if (lstat(path.c_str(), &info) != 0) {
                return {};
            }
            EntryKind kind = S_ISLNK(info.st_mode) ? EntryKind::Link
                : S_ISDIR(info.st_mode)            ? EntryKind::Folder
                : S_ISREG(info.st_mode)            ? EntryKind::File
                                                   : EntryKind::Other;
            return { kind, (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 };
        }

        bool ListFolder(const std::string& path, std::vector<std::string>* names, FileError* error) override
        {
            DIR* folder = opendir(path.empty() ? "." : path.c_str());
            if (folder == nullptr) {
                Fail(error, Kind(errno));
                return false;
            }
            errno = 0;
            while (const dirent* entry = readdir(folder)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    names->push_back(std::move(name));
                }
            }
            int why = errno;
            closedir(folder);
            if (why != 0) {
                Fail(error, Kind(why));
            }
            return why == 0;
        }

        bool RemoveFolder(const std::string& path) override
        {
            return rmdir(path.c_str()) == 0;
        }

        bool SameFile(const std::string& first, const std::string& second) override
        {
            struct stat a {
            }, b {};
            return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev
                && a.st_ino == b.st_ino;
        }

        bool TakeBack(FileHandle file, const std::string& path, uint64_t size) override
        {
            return size == 0 ? unlink(path.c_str()) == 0
                             : ftruncate(static_cast<int>(file), static_cast<off_t>(size)) == 0;
        }

        void Close(FileHandle file) override
        {
            close(static_cast<int>(file));
        }

    private:
        static std::string_view FolderOf(const std::string& path)
        {
            size_t slash = path.rfind('/');
            return slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
        }

        bool MadeWritableBefore(const std::string& path)
        {
            std::lock_guard lock(madeMutex_);
            return madeWritableIn_ && *madeWritableIn_ == FolderOf(path);
        }

        void RememberMadeWritable(const std::string& path)
        {
            std::lock_guard lock(madeMutex_);
            madeWritableIn_ = std::string(FolderOf(path));
        }

        // The folder where the last file made new came out with a write bit. A new file's
        // mode comes from the umask, which this program never changes, and from the folder's
        // default ACL: every later file made there comes out writable too.
        std::mutex madeMutex_;
        std::optional<std::string> madeWritableIn_;
    };

} // namespace

FileApi& PlatformFiles()
{
    static PosixFileApi files;
    return files;
}

void AdviseLargeTable(void* table, size_t bytes)
{
    auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    auto first = (reinterpret_cast<uintptr_t>(table) + page - 1) & ~(page - 1);
    auto end = (reinterpret_cast<uintptr_t>(table) + bytes) & ~(page - 1);
    if (end > first) {
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
}

} // namespace vantrel
