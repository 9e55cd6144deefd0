#include "cli/console.h"
#include "engine/file_api.h"
#include "engine/unfinished_output.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace vantrel {
namespace {

    std::atomic<int> caught { 0 };

} // namespace

// The signals are blocked in every thread and taken by one thread of their own, so that the
// stop is requested outside of a signal handler. A second signal ends the program at once.
void CatchInterrupts(std::stop_source stop)
{
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, stop]() mutable {
        for (int signal = 0; sigwait(&set, &signal) == 0;) {
            if (caught.exchange(signal) != 0) {
                UnfinishedOutput::TakeBack();
                _exit(128 + signal);
            }
            stop.request_stop();
        }
    }).detach();
}

int InterruptSignal()
{
    return caught.load();
}

bool ReaderWentAway(int error)
{
    return error == EPIPE;
}

bool ErrorsGoToTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

const char* LineEraser()
{
    return "\r\033[K";
}

std::vector<std::string> ConsoleArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// A package manager replaces a running program's file by renaming a new one over it.
void MarkRunning()
{
}

std::string TemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

const char* TemporaryFolderRule()
{
    return "TMPDIR, else /tmp";
}

const char* TemporaryFolderVariable()
{
    return "TMPDIR";
}

std::string FolderProblem(const std::string& folder)
{
    struct stat info { };
    if (stat(folder.c_str(), &info) != 0) {
        return errno == ENOENT ? "no such folder" : "cannot be reached";
    }
    if (!S_ISDIR(info.st_mode)) {
        return "not a folder";
    }
    // A folder without any write bit is refused even where permissions don't bind.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(folder.c_str(), W_OK | X_OK) != 0) {
        return "folder is not writable";
    }
    return {};
}

std::string AbsolutePath(const std::string& path)
{
    if (path.starts_with('/')) {
        return path;
    }
    char here[4096];
    return getcwd(here, sizeof here) == nullptr ? path : JoinPath(here, path);
}

bool MaildirOffered()
{
    return true;
}

namespace {

    // Reads up to the end of the line, waking now and then to see whether a stop came.
    bool ReadLineUntilStop(std::string* line, std::string* problem)
    {
        for (;;) {
            pollfd wait { STDIN_FILENO, POLLIN, 0 };
            if (caught.load() != 0) {
                *problem = "interrupted";
                return false;
            }
            if (poll(&wait, 1, 200) <= 0) {
                continue;
            }
            char c = 0;
            ssize_t got = read(STDIN_FILENO, &c, 1);
            if (got <= 0 || c == '\n' || c == '\r') {
                *problem = got < 0 ? "the terminal could not be read" : std::string();
                return got >= 0;
            }
            line->push_back(c);
        }
    }

} // namespace

bool ReadHiddenLine(const std::string& prompt, std::string* line, std::string* problem)
{
    termios old {};
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &old) != 0) {
        *problem = "standard input is not a terminal to ask on";
        return false;
    }
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        *problem = "the terminal's echo could not be turned off";
        return false;
    }
    (void)!write(STDERR_FILENO, prompt.data(), prompt.size());
    line->clear();
    bool read = ReadLineUntilStop(line, problem);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    if (!read) {
        (void)!write(STDERR_FILENO, "\n", 1);
    }
    return read;
}

} // namespace vantrel
