/*
 * Runs the command-line program as a child process and hands back its exit code, standard output
 * and standard error. RunCli gives the child a pipe for output and a file for errors, reads the
 * pipe to its end, and only then waits for the exit. When a test asks for Ctrl+C, a
 * ConsoleInterrupt passes through StartChild, which puts the child on its console, to ReadAll,
 * which sends the key once the awaited text has arrived.
 */
#include "cli/cli_runner.h"

#include "cli/console_interrupt_win32.h"
#include "support/mailbox_builder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <windows.h>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    // One argument as CommandLineToArgvW reads it back: quoted, with the backslashes before
    // a quote doubled.
    std::wstring Quoted(const std::wstring& argument)
    {
        std::wstring quoted = L"\"";
        size_t slashes = 0;
        for (wchar_t c : argument) {
            if (c == L'\\') {
                ++slashes;
            } else if (c == L'"') {
                // The backslashes seen so far are already copied, so this adds as many again and
                // one for the quote: a\"b goes in with one backslash and comes out with three.
                quoted.append(slashes + 1, L'\\');
                slashes = 0;
            } else {
                slashes = 0;
            }
            quoted += c;
        }
        quoted.append(slashes, L'\\');
        return quoted + L"\"";
    }

    std::wstring CommandLine(const std::vector<std::string>& arguments)
    {
        std::wstring line = Quoted(fs::path(VANTREL_CLI).wstring());
        for (const std::string& argument : arguments) {
            // Going through char8_t makes the path read the bytes as UTF-8; from plain char it
            // would use the system's code page.
            std::u8string utf8(argument.begin(), argument.end());
            line += L" " + Quoted(fs::path(utf8).wstring());
        }
        return line;
    }

    HANDLE Inheritable(HANDLE handle)
    {
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        return handle;
    }

    HANDLE ErrorFile(const fs::path& path)
    {
        SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
        return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    }

    // Reads until the child closes the pipe; has `interrupt` send Ctrl+C once the text holds
    // `signalAfter`.
    std::string ReadAll(HANDLE pipe, ConsoleInterrupt* interrupt, const std::string& signalAfter)
    {
        std::string text;
        char buffer[4096];
        DWORD n = 0;
        while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            text.append(buffer, n);
            // Searches all the text so far, as the awaited words may be split between two reads.
            if (interrupt != nullptr && text.find(signalAfter) != std::string::npos) {
                std::string problem = interrupt->Send();
                EXPECT_EQ(problem, "") << "Ctrl+C was not sent";
                interrupt = nullptr;
            }
        }
        return text;
    }

    // Starts the child, on a pseudo console of its own when `interrupt` is given.
    bool StartChild(std::wstring line, const fs::path& folder, HANDLE out, HANDLE err, ConsoleInterrupt* interrupt,
        PROCESS_INFORMATION* process)
    {
        STARTUPINFOEXW startup {};
        startup.StartupInfo.cb = sizeof startup;
        // The child's output goes to these handles even when it sits on a pseudo console.
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdOutput = out;
        startup.StartupInfo.hStdError = err;
        DWORD flags = CREATE_NO_WINDOW;
        if (interrupt != nullptr) {
            startup.lpAttributeList = interrupt->Attributes();
            flags = EXTENDED_STARTUPINFO_PRESENT;
            if (startup.lpAttributeList == nullptr) {
                return false;
            }
        }
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, folder.c_str(),
                &startup.StartupInfo, process)) {
            return false;
        }
        // False here can mean a child that runs without its helper; the caller tells by the
        // process handle.
        return interrupt == nullptr || interrupt->StartHelper(process->dwProcessId);
    }

    int WaitForExit(HANDLE process)
    {
        WaitForSingleObject(process, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        return static_cast<int>(code);
    }

    // A child's handles may outlive its exit by a moment (under Wine, the server closes them).
    void RemoveWhenReleased(const fs::path& path)
    {
        std::error_code error;
        // Tries for about a second, 50 times 20 ms; a file already gone gives no error and ends
        // the loop.
        for (int attempt = 0; attempt < 50 && !fs::remove(path, error) && error; ++attempt) {
            Sleep(20);
        }
    }

} // namespace

// Without fork, a pseudo-terminal, signals other than Ctrl+C or mount namespaces: the tests
// of those skip before they get here.
Outcome RunCli(const fs::path& folder, const std::vector<std::string>& arguments, const CliStart& start)
{
    if (start.terminal || (start.signal != 0 && start.signal != SIGINT) || !start.tmpfsFolder.empty()) {
        ADD_FAILURE() << "this start is not available on Windows";
        return {};
    }
    std::unique_ptr<ConsoleInterrupt> interrupt;
    if (start.signal == SIGINT) {
        interrupt = std::make_unique<ConsoleInterrupt>();
    }
    // Beside the folder, not in it, so that tests can compare the folder's whole listing.
    fs::path errPath = folder.parent_path() / (folder.filename().string() + ".stderr");
    HANDLE errFile = ErrorFile(errPath);
    HANDLE outRead = nullptr;
    HANDLE outWrite = nullptr;
    if (errFile == INVALID_HANDLE_VALUE || !CreatePipe(&outRead, &outWrite, nullptr, 0)) {
        return {};
    }
    if (start.closedOutput) {
        // With no reader left before the child starts, its first write to the pipe already fails.
        CloseHandle(outRead);
    }
    PROCESS_INFORMATION process {};
    bool started
        = StartChild(CommandLine(arguments), folder, Inheritable(outWrite), errFile, interrupt.get(), &process);
    // While this process held a write end, ReadAll would never see the pipe close.
    CloseHandle(outWrite);
    CloseHandle(errFile);
    Outcome outcome;
    if (process.hProcess != nullptr) {
        EXPECT_TRUE(started) << "the Ctrl+C helper did not start";
        // Read before waiting: a child that fills the pipe blocks until someone drains it, and
        // would never exit.
        outcome.out = start.closedOutput ? "" : ReadAll(outRead, interrupt.get(), start.signalAfter);
        outcome.exitCode = WaitForExit(process.hProcess);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (!start.closedOutput) {
        CloseHandle(outRead);
    }
    outcome.err = ReadFile(errPath);
    RemoveWhenReleased(errPath);
    return outcome;
}

bool CanMountTmpfs()
{
    return false;
}

} // namespace vantrel::testing
