/*
 * Gives a child process a console of its own and has a helper process raise Ctrl+C there. The
 * calls have an order: the constructor opens the console, Attributes supplies the list the child
 * is created with, StartHelper needs the running child's id, and Send releases the helper. The
 * helper ends after one event, so one object serves one Ctrl+C. The handles are shared through the
 * members, and the destructor closes them.
 */
#include "cli/console_interrupt_win32.h"

#include <filesystem>

namespace vantrel::testing {
namespace {

    // Windows 10's pseudo console, looked up by name: the headers of a Windows 7 build lack it.
    using CreatePseudoConsoleCall = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, void**);
    using ClosePseudoConsoleCall = void(WINAPI*)(void*);
    constexpr DWORD_PTR kPseudoConsoleAttribute = 0x00020016; // PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE

    // Gives null when this system's kernel32 lacks the function, which the constructor uses to
    // detect a missing pseudo console.
    template <typename Call> Call Kernel32Call(const char* name)
    {
        return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
    }

    HANDLE InheritableReadEnd(HANDLE* writeEnd)
    {
        SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
        HANDLE readEnd = nullptr;
        if (!CreatePipe(&readEnd, writeEnd, &inherit, 0)) {
            return nullptr;
        }
        // If the helper inherited the write end as well, it would keep its own input open and
        // never see it end when the destructor closes ours.
        SetHandleInformation(*writeEnd, HANDLE_FLAG_INHERIT, 0);
        return readEnd;
    }

} // namespace

ConsoleInterrupt::ConsoleInterrupt()
{
    auto create = Kernel32Call<CreatePseudoConsoleCall>("CreatePseudoConsole");
    if (create == nullptr) {
        problem_ = "this Windows has no pseudo console (Windows 10 and later have)";
        return;
    }
    HANDLE keyboard = nullptr;
    // What the console itself would display is dropped; the child's real output goes through its
    // standard handles.
    consoleOutput_ = CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (!CreatePipe(&keyboard, &consoleInput_, nullptr, 0) || consoleOutput_ == INVALID_HANDLE_VALUE
        || FAILED(create(COORD { 80, 25 }, keyboard, consoleOutput_, 0, &console_))) {
        problem_ = "the pseudo console could not be made";
        console_ = nullptr;
    }
    if (keyboard != nullptr) {
        CloseHandle(keyboard);
    }
}

ConsoleInterrupt::~ConsoleInterrupt()
{
    if (helper_ != nullptr) {
        // Closing the input first ends the read of a helper that was never asked to send, so the
        // wait is normally short.
        CloseHandle(helperInput_);
        WaitForSingleObject(helper_, 5000);
        CloseHandle(helper_);
    }
    if (console_ != nullptr) {
        Kernel32Call<ClosePseudoConsoleCall>("ClosePseudoConsole")(console_);
    }
    for (HANDLE handle : { consoleInput_, consoleOutput_ }) {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
}

LPPROC_THREAD_ATTRIBUTE_LIST ConsoleInterrupt::Attributes()
{
    SIZE_T size = 0;
    // This first call is meant to fail: it only reports how many bytes the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes_.assign(size, 0);
    auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_.data());
    // The attribute takes the console handle itself as its value, not a pointer to it. The list
    // lives in attributes_, so this object must outlast the child's creation.
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)
        || !UpdateProcThreadAttribute(list, 0, kPseudoConsoleAttribute, console_, sizeof console_, nullptr, nullptr)) {
        return nullptr;
    }
    return list;
}

bool ConsoleInterrupt::StartHelper(DWORD processId)
{
    HANDLE input = InheritableReadEnd(&helperInput_);
    if (input == nullptr) {
        return false;
    }
    std::wstring line
        = L"\"" + std::filesystem::path(VANTREL_CONSOLE_CTRL).wstring() + L"\" " + std::to_wstring(processId);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    PROCESS_INFORMATION process {};
    BOOL started = CreateProcessW(
        nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    // With our copy closed, a write in Send fails if the helper has died.
    CloseHandle(input);
    if (!started) {
        return false;
    }
    CloseHandle(process.hThread);
    helper_ = process.hProcess;
    return true;
}

std::string ConsoleInterrupt::Send()
{
    DWORD written = 0;
    if (helper_ == nullptr || !WriteFile(helperInput_, "\n", 1, &written, nullptr)) {
        return "the Ctrl+C helper is not running";
    }
    DWORD code = 1;
    // Ten seconds leave room for the helper's own attempts to attach, 40 at 50 ms apart, or about
    // 2 s.
    if (WaitForSingleObject(helper_, 10'000) != WAIT_OBJECT_0 || !GetExitCodeProcess(helper_, &code)) {
        return "the Ctrl+C helper did not finish";
    }
    switch (code) {
    case 0:
        return {};
    case 3:
        return "the Ctrl+C helper could not attach to the program's console";
    default:
        return "the Ctrl+C helper failed with status " + std::to_string(code);
    }
}

} // namespace vantrel::testing
