#include "engine/file_api.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {

    constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

    // Takes the exclusive lock that stands for "no sharing"; closes the file if it can't.
    FileHandle LockOrClose(int fd)
    {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return fd;
        }
        int reason = errno;
        close(fd);
        errno = reason;
        return kInvalidHandle;
    }

    FileHandle FailAndClose(int fd, int reason)
    {
        close(fd);
        errno = reason;
        return kInvalidHandle;
    }

    class PosixFileApi final : public FileApi {
    public:
        FileHandle OpenInput(const std::string& path, uint64_t* size) override
        {
            // O_NONBLOCK: a FIFO must not hang the open; it is refused below.
            int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (fd < 0) {
                return kInvalidHandle;
            }
            struct stat info {};
            if (fstat(fd, &info) != 0) {
                return FailAndClose(fd, errno);
            }
            if (S_ISDIR(info.st_mode)) {
                return FailAndClose(fd, EISDIR);
            }
            if (!S_ISREG(info.st_mode)) {
                return FailAndClose(fd, EINVAL);
            }
            if (LockOrClose(fd) == kInvalidHandle) {
                return kInvalidHandle;
            }
            *size = static_cast<uint64_t>(info.st_size);
            return fd;
        }

        FileHandle OpenOutput(const std::string& path) override
        {
            // O_NOFOLLOW: a link planted under a message's name must not redirect the write.
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                          0666);
            if (fd < 0) {
                return kInvalidHandle;
            }
            struct stat info {};
            if (fstat(fd, &info) != 0) {
                return FailAndClose(fd, errno);
            }
            if (!S_ISREG(info.st_mode)) {
                return FailAndClose(fd, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
            }
            // A read-only file stays untouched, also for a user whom permissions don't bind.
            if ((info.st_mode & kAnyWriteBit) == 0) {
                return FailAndClose(fd, EACCES);
            }
            if (LockOrClose(fd) == kInvalidHandle) {
                return kInvalidHandle;
            }
            if (info.st_size != 0 && ftruncate(fd, 0) != 0) {
                return FailAndClose(fd, errno);
            }
            return fd;
        }

        bool ReadAt(FileHandle file, uint64_t offset, void* buffer, uint32_t count, uint32_t* got) override
        {
            auto* bytes = static_cast<unsigned char*>(buffer);
            uint32_t done = 0;
            while (done < count) {
                ssize_t n = pread(file, bytes + done, count - done, static_cast<off_t>(offset + done));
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

        bool Write(FileHandle file, const void* buffer, uint32_t count, uint32_t* written) override
        {
            const auto* bytes = static_cast<const unsigned char*>(buffer);
            uint32_t done = 0;
            while (done < count) {
                ssize_t n = write(file, bytes + done, count - done);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n < 0) {
                    *written = done;
                    return false;
                }
                done += static_cast<uint32_t>(n);
            }
            *written = done;
            return true;
        }

        void Close(FileHandle file) override { close(file); }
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
