#include "front/program_mark.h"

#include <windows.h>

namespace vantrel {
namespace {

    std::wstring MarkName(const char* name)
    {
        std::string ascii = std::string(kProgramMarkPrefix) + name;
        return std::wstring(ascii.begin(), ascii.end());
    }

} // namespace

// The handle is never closed: the system lets the mark go when the process ends, however it ends.
void MarkProgramRunning(const char* name)
{
    CreateMutexW(nullptr, FALSE, MarkName(name).c_str());
}

// A mark that another user's program holds cannot be opened, but is there all the same.
std::string RunningProgram()
{
    for (const char* name : kMarkedPrograms) {
        HANDLE mark = OpenMutexW(SYNCHRONIZE, FALSE, MarkName(name).c_str());
        DWORD error = GetLastError();
        if (mark != nullptr) {
            CloseHandle(mark);
            return name;
        }
        if (error == ERROR_ACCESS_DENIED) {
            return name;
        }
    }
    return {};
}

} // namespace vantrel
