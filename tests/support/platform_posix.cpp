/*
 * Meets the tests' needs with POSIX and Linux calls; the functions share no state. Two of them
 * fork a child, wait for it and turn its wait status into the result. KilledInChild counts only a
 * death by SIGKILL, which is the signal KillThisProcess sends, so the two work as a pair.
 */
#include "support/platform.h"

#include "engine/cdbx.h"

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::testing {

std::string Missing(Feature /*feature*/)
{
    return {};
}

bool MakeFifo(const std::filesystem::path& path)
{
    return mkfifo(path.c_str(), 0600) == 0;
}

bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link)
{
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    return !error;
}

bool LockFolder(const std::filesystem::path& folder)
{
    // The given bits replace the old mode, leaving 0500: the folder can still be listed and
    // entered.
    std::error_code error;
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec, error);
    return !error;
}

size_t OpenHandles()
{
    namespace fs = std::filesystem;
    // The listing holds a descriptor of its own while it counts, so the result includes it; two
    // counts compared with each other both carry that extra one.
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

FileNumbers NumbersOf(const std::filesystem::path& path)
{
    struct stat info { };
    if (lstat(path.c_str(), &info) != 0) {
        return {};
    }
    return { static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino) };
}

intptr_t OpenPlain(const std::filesystem::path& path)
{
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

bool IsOpen(intptr_t handle)
{
    return fcntl(static_cast<int>(handle), F_GETFD) != -1;
}

void ClosePlain(intptr_t handle)
{
    close(static_cast<int>(handle));
}

FileMeta MetaOf(const std::filesystem::path& file)
{
    struct stat info { };
    if (stat(file.c_str(), &info) != 0) {
        return {};
    }
    // Whole seconds and the nanosecond part become one number: 2 s and 5 ns give 2'000'000'005.
    constexpr int64_t kBillion = 1'000'000'000;
    return FileMeta { info.st_mtim.tv_sec * kBillion + info.st_mtim.tv_nsec,
        info.st_ctim.tv_sec * kBillion + info.st_ctim.tv_nsec, info.st_mode };
}

int CreateEngineWithLittleAddressSpace()
{
    pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        // 48u << 20 is 48 MiB. The limit is set after the fork, so it binds the child and leaves
        // the test process alone.
        rlimit limit { 48u << 20, 48u << 20 };
        setrlimit(RLIMIT_AS, &limit);
        bool refused = CDbx::Create() == nullptr;
        limit = { 256u << 20, 256u << 20 };
        setrlimit(RLIMIT_AS, &limit);
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) {
        return -1;
    }
    // The child exits with 0 when Create returned null, so the status is turned round here.
    return WEXITSTATUS(status) == 0 ? 1 : 0;
}

bool KilledInChild(const std::function<void()>& work)
{
    pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        work();
        // Reached when `work` returns without a kill. _exit skips the exit handlers and stdio
        // buffers copied from the parent, which would otherwise run or be written twice.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

void KillThisProcess()
{
    for (;;) {
        kill(getpid(), SIGKILL);
    }
}

int64_t ModifiedSeconds(const std::filesystem::path& file)
{
    struct stat info { };
    return stat(file.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_mtime) : -1;
}

size_t ThisThreadStackSize()
{
    size_t size = 0;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}

} // namespace vantrel::testing
