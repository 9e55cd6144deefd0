/*
 * Runs the program as a child process and hands back its exit code and what it printed. The child
 * mounts a tmpfs if asked, redirects its output, changes folder and execs, while the parent drains
 * the output, may send a signal on the way, and only then waits. Setup steps that fail in the
 * child end it with 120, 121 or 127, which tests see as an unexpected exit code.
 */
#include "cli/cli_runner.h"

#include "support/mailbox_builder.h"

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    // A namespace of its own for the mount: as root a mount namespace, else a user namespace too.
    bool EnterMountNamespace()
    {
        return unshare(CLONE_NEWNS) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
    }

    bool MountTmpfs(const std::string& folder, const std::string& size)
    {
        // Makes every mount private first; otherwise the tmpfs could spread back into the
        // namespace this one was copied from.
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        std::string options = "size=" + size;
        return mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }

    // In the child: everything but the exec, which follows.
    void PrepareChild(const fs::path& folder, const CliStart& start, int outFd, int errFd)
    {
        if (!start.tmpfsFolder.empty()
            && (!EnterMountNamespace() || !MountTmpfs((folder / start.tmpfsFolder).string(), start.tmpfsSize))) {
            _exit(120);
        }
        dup2(outFd, 1);
        dup2(errFd, 2);
        if (chdir(folder.c_str()) != 0) {
            _exit(121);
        }
        for (const auto& [name, value] : start.environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }

    // The pointers refer to the buffers of `words`, which must outlive the result and stay
    // unchanged until the exec.
    std::vector<char*> Argv(std::vector<std::string>& words)
    {
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        return argv;
    }

    int ExitCode(pid_t child)
    {
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads standard output as it comes, and sends the signal once `after` has appeared.
    std::string ReadAndSignal(int fd, pid_t child, const CliStart& start)
    {
        std::string text;
        // With no signal to send, the work counts as done and the loop only collects text.
        bool sent = start.signal == 0;
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
            // Searches everything read so far, so a phrase split between two reads is still found.
            if (!sent && text.find(start.signalAfter) != std::string::npos) {
                kill(child, start.signal);
                sent = true;
            }
        }
        return text;
    }

} // namespace

Outcome RunCli(const fs::path& folder, const std::vector<std::string>& arguments, const CliStart& start)
{
    std::vector<std::string> words = { VANTREL_CLI };
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = Argv(words);
    // Lies beside the folder, not in it, so tests that list the folder do not see it. As a file it
    // also cannot fill up and block the child while the parent reads only standard output.
    fs::path errFile = folder.parent_path() / (folder.filename().string() + ".stderr");
    int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int out[2] = { -1, -1 };
    if (start.terminal) {
        openpty(&out[0], &out[1], nullptr, nullptr, nullptr);
    } else if (pipe2(out, O_CLOEXEC) != 0) {
        return {};
    }
    pid_t child = fork();
    if (child == 0) {
        PrepareChild(folder, start, out[1], start.terminal ? out[1] : errFd);
        if (start.closedOutput) {
            close(out[0]);
        }
        if (int file = start.outputFile.empty() ? -1 : open(start.outputFile.c_str(), O_WRONLY); file >= 0) {
            dup2(file, 1);
        }
        execv(VANTREL_CLI, argv.data());
        _exit(127);
    }
    // The parent must drop its copy of the write end, or the read loop would never see the end of
    // the output.
    close(out[1]);
    close(errFd);
    if (start.closedOutput) {
        close(out[0]);
    }
    Outcome outcome;
    if (!start.closedOutput) {
        outcome.out = ReadAndSignal(out[0], child, start);
        close(out[0]);
    }
    outcome.exitCode = ExitCode(child);
    outcome.err = ReadFile(errFile);
    fs::remove(errFile);
    return outcome;
}

bool CanMountTmpfs()
{
    // Tried in a child, because entering a namespace would change the test process itself for
    // good.
    pid_t child = fork();
    if (child == 0) {
        // Only this child's view of /tmp changes.
        _exit(EnterMountNamespace() && MountTmpfs("/tmp", "16k") ? 0 : 1);
    }
    return ExitCode(child) == 0;
}

} // namespace vantrel::testing
