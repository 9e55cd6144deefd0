#include "cli/cli_runner.h"

#include "support/mailbox_builder.h"

#include <gtest/gtest.h>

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

    std::string ReadAll(HANDLE pipe)
    {
        std::string text;
        char buffer[4096];
        DWORD n = 0;
        while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            text.append(buffer, n);
        }
        return text;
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
        for (int attempt = 0; attempt < 50 && !fs::remove(path, error) && error; ++attempt) {
            Sleep(20);
        }
    }

} // namespace

// Without fork, a pseudo-terminal, signals or mount namespaces: the tests of those skip
// before they get here.
Outcome RunCli(const fs::path& folder, const std::vector<std::string>& arguments, const CliStart& start)
{
    if (start.terminal || start.signal != 0 || !start.tmpfsFolder.empty()) {
        ADD_FAILURE() << "this start is not available on Windows";
        return {};
    }
    fs::path errPath = folder.parent_path() / (folder.filename().string() + ".stderr");
    HANDLE errFile = ErrorFile(errPath);
    HANDLE outRead = nullptr;
    HANDLE outWrite = nullptr;
    if (errFile == INVALID_HANDLE_VALUE || !CreatePipe(&outRead, &outWrite, nullptr, 0)) {
        return {};
    }
    if (start.closedOutput) {
        CloseHandle(outRead);
    }
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = Inheritable(outWrite);
    startup.hStdError = errFile;
    std::wstring line = CommandLine(arguments);
    PROCESS_INFORMATION process {};
    BOOL started = CreateProcessW(
        nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, folder.c_str(), &startup, &process);
    CloseHandle(outWrite);
    CloseHandle(errFile);
    Outcome outcome;
    if (started) {
        outcome.out = start.closedOutput ? "" : ReadAll(outRead);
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
