// vantrel_console_ctrl PROCESS-ID: once a line arrives on its standard input, attaches to the
// console of that process and sends Ctrl+C to every process of that console but itself.
// Exit status 0 when the event was sent, 3 when the console could not be reached.
#include <cstdlib>

#include <windows.h>

namespace {

// A process that has just started may not have reached its console yet.
bool Attach(DWORD processId)
{
    FreeConsole();
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (AttachConsole(processId)) {
            return true;
        }
        Sleep(50);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    char line[8];
    DWORD read = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), line, sizeof line, &read, nullptr) || read == 0) {
        return 4;
    }
    if (!Attach(std::strtoul(argv[1], nullptr, 10))) {
        return 3;
    }
    SetConsoleCtrlHandler(nullptr, TRUE);
    return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ? 0 : 5;
}
