#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace vantrel::testing {

// Ctrl+C reaches only the processes of one console: this gives a child a pseudo console of
// its own, and starts a helper that attaches to it and sends Ctrl+C when asked, so that the
// test's own process never changes its console.
class ConsoleInterrupt {
public:
    ConsoleInterrupt();
    ~ConsoleInterrupt();
    ConsoleInterrupt(const ConsoleInterrupt&) = delete;
    ConsoleInterrupt& operator=(const ConsoleInterrupt&) = delete;

    // Empty when the pseudo console is open; else why it could not be.
    const std::string& Problem() const { return problem_; }

    // What a child's STARTUPINFOEXW takes to start on the pseudo console.
    LPPROC_THREAD_ATTRIBUTE_LIST Attributes();

    // Starts the helper, which attaches to the console of the started child `processId`.
    bool StartHelper(DWORD processId);

    // Has the helper send Ctrl+C: empty when it did, else why not.
    std::string Send();

private:
    void* console_ = nullptr; // the HPCON, which older headers lack
    HANDLE consoleInput_ = nullptr; // the console's keyboard, kept open while it lives
    HANDLE consoleOutput_ = nullptr;
    std::vector<char> attributes_;
    HANDLE helper_ = nullptr;
    HANDLE helperInput_ = nullptr;
    std::string problem_;
};

} // namespace vantrel::testing
