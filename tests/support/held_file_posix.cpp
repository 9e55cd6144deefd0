/*
 * Holds an existing file under an exclusive flock until destruction; -1 in handle_ means that
 * opening or locking failed and nothing is held.
 */
#include "support/held_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vantrel::testing {

HeldFile::HeldFile(const std::filesystem::path& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        fd = -1;
    }
    handle_ = fd;
}

HeldFile::~HeldFile()
{
    if (handle_ != -1) {
        close(static_cast<int>(handle_));
    }
}

} // namespace vantrel::testing
