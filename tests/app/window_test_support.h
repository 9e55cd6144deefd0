#pragma once

#include "app/application.h"
#include "app/main_form.h"
#include "engine/file_api.h"
#include "support/forwarding_files.h"

#include <QString>
#include <QTest>
#include <atomic>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

class QFileDialog;

namespace vantrel::testing {

// What the window shows at one moment, as the user would read it.
struct WindowState {
    QString step;
    bool closedEnvelope = false;
    bool openEnvelope = false;
    int min = 0;
    int max = 0;
    int pos = 0;
    QString caption;
    int tag = 0;
    bool clockRunning = false;
    QString clockText;
    int stepWidth = 0;
    int stepHeight = 0;
    int clockCount = 0;
    bool worker = false;
};

WindowState Capture(TMainForm& form);

// Acts on the open dialog once it is up, from inside its modal loop. Returns at once.
void WhenDialogOpens(std::function<void(QFileDialog&)> action);

// Types the path into the dialog and presses Enter; `filter` is the entry to pick first (0 or 1).
void ChooseInDialog(const QString& path, int filter = 0);
void CancelDialog();

// Presses Scan, chooses `path` and waits until the run has ended and its worker is released.
// Returns the window's state after each change that the worker carried over, in order.
std::vector<WindowState> RunRecovery(TMainForm& form, const QString& path, int filter = 0);

// The real file system, with a worker that can be held at one chosen call until the
// window asks it to stop; it counts what is begun after that request.
class GateFiles final : public ForwardingFiles {
public:
    // SecondScanRead: the first read past the start of the mailbox, which only the scan
    // makes after its first window; ThirdMessage: the creation of mail_2.eml.
    enum class Gate { None, SecondScanRead, ThirdMessage };

    GateFiles(Gate gate, std::function<std::stop_token()> stopToken);

    FileHandle OpenInput(const std::string& path, uint64_t* size, FileError* error) override;
    FileHandle OpenOutput(const std::string& path, OutputMode mode, FileError* error) override;
    bool ReadAt(FileHandle file, uint64_t offset, void* buffer, uint32_t count, uint32_t* got) override;

    std::atomic<bool> holding { false }; // the worker is held at the gate
    std::atomic<int> inputOpens { 0 };
    std::atomic<int> readsAfterStop { 0 }; // besides the held one
    std::atomic<int> outputsAfterStop { 0 }; // message files besides the held one

private:
    void Hold();
    bool StopRequested() const;

    Gate gate_;
    std::function<std::stop_token()> stopToken_;
    std::atomic<bool> gateReached_ { false };
};

// Blocks the calling worker until the window asks it to stop; false after 20 s without.
bool HoldUntilStopped(const std::stop_token& stop);

} // namespace vantrel::testing

// A test program with the window's own application object, drawn offscreen.
#define VANTREL_WINDOW_TEST_MAIN(TestClass)                                                                            \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                                       \
        vantrel::TApplication application(argc, argv);                                                                 \
        application.setQuitOnLastWindowClosed(false);                                                                  \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
