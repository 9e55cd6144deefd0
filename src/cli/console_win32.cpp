#include "cli/console.h"
#include "engine/unfinished_output.h"
#include "engine/wide_text_win32.h"
#include "front/program_mark.h"

#include <atomic>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include <shellapi.h>

namespace vantrel {
namespace {

    constexpr int kInterrupt = 2;
    constexpr int kTerminate = 15;

    std::atomic<int> caught { 0 };
    std::optional<std::stop_source> runStop;
    std::atomic<bool> escapesTaken { false };

    // Runs on a thread that the system starts. Closing the console ends the process as soon
    // as this returns, so that case waits here: main's return ends the process with the
    // stopped run's exit code (the system ends it anyway after a few seconds).
    BOOL WINAPI OnConsoleEvent(DWORD event)
    {
        int signal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? kInterrupt : kTerminate;
        if (caught.exchange(signal) != 0) {
            UnfinishedOutput::TakeBack();
            ExitProcess(static_cast<UINT>(128 + signal));
        }
        runStop->request_stop();
        if (signal == kTerminate) {
            Sleep(INFINITE);
        }
        return TRUE;
    }

    // The bar's line is of fixed width, so blanks over it erase it where escapes are not taken.
    constexpr const char* kBlankLine = "\r                                                            \r";

} // namespace

void CatchInterrupts(std::stop_source stop)
{
    runStop.emplace(std::move(stop));
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int InterruptSignal()
{
    return caught.load();
}

// Consoles from Windows 10 on take the escape codes once asked to; older ones do not.
bool ErrorsGoToTerminal()
{
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error == INVALID_HANDLE_VALUE || !GetConsoleMode(error, &mode)) {
        return false;
    }
    escapesTaken = SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    return true;
}

const char* LineEraser()
{
    return escapesTaken ? "\r\033[K" : kBlankLine;
}

std::vector<std::string> ConsoleArguments(int /*argc*/, char** /*argv*/)
{
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        arguments.push_back(Utf8Text(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

void MarkRunning()
{
    MarkProgramRunning("vantrel-cli.exe");
}

std::string TemporaryFolder()
{
    wchar_t path[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, path);
    if (length == 0 || length > MAX_PATH) {
        return ".";
    }
    std::string folder = Utf8Text(std::wstring(path, length));
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    return folder;
}

// GetTempPathW's own order.
const char* TemporaryFolderRule()
{
    return "TMP, else TEMP, else USERPROFILE, else the Windows folder";
}

const char* TemporaryFolderVariable()
{
    return "TMP";
}

// The C runtime does not always say EPIPE for a pipe whose reader has gone; the system does.
bool ReaderWentAway(int error)
{
    DWORD code = GetLastError();
    return error == EPIPE || code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE;
}

// Windows ignores the read-only mark of a folder, so only creating a file there tells
// whether message files can be written.
std::string FolderProblem(const std::string& folder)
{
    std::wstring path = WidePath(folder);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? "no such folder" : "cannot be reached";
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return "not a folder";
    }
    std::wstring probe = path + L"\\.vantrel-probe-" + std::to_wstring(GetCurrentProcessId());
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "folder is not writable";
    }
    CloseHandle(file);
    return {};
}

std::string AbsolutePath(const std::string& path)
{
    std::wstring wide = WideText(path);
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    DWORD made = size == 0 ? 0 : GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (made == 0 || made >= size) {
        return path;
    }
    full.resize(made);
    return Utf8Text(full);
}

// Windows forbids ':' in a file name, which every Maildir message name holds.
bool MaildirOffered()
{
    return false;
}

bool ReadHiddenLine(const std::string& prompt, std::string* line, std::string* problem)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
        *problem = "standard input is not a console to ask on";
        return false;
    }
    SetConsoleMode(input, (mode | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    std::wstring wide;
    wchar_t buffer[256];
    DWORD got = 0;
    bool read = true;
    while (wide.find(L'\n') == std::wstring::npos && (read = ReadConsoleW(input, buffer, 256, &got, nullptr) != 0)
        && got != 0 && caught.load() == 0) {
        wide.append(buffer, got);
    }
    SetConsoleMode(input, mode);
    std::fputs("\n", stderr);
    wide = wide.substr(0, wide.find_first_of(L"\r\n"));
    *line = Utf8Text(wide);
    SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    SecureZeroMemory(buffer, sizeof buffer);
    if (!read || caught.load() != 0) {
        *problem = read ? "interrupted" : "the console could not be read";
        return false;
    }
    return true;
}

} // namespace vantrel
