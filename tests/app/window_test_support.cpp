/*
 * Drives the open dialog and a whole recovery run from a test, and records what the window shows
 * along the way. The dialog blocks the click that opens it in a modal loop, so its answer has to
 * be queued before Scan is pressed. The file layer at the end works from the other side: it parks
 * the caller at a chosen call until a stop is requested, and its atomics let the test's thread
 * watch.
 */
#include "window_test_support.h"

#include "app/open_dialog.h"
#include "app/progress_bar.h"
#include "window/window_owner.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <chrono>
#include <thread>

namespace vantrel::testing {

WindowState Capture(TMainForm& form)
{
    WindowState state;
    state.step = form.Step->text();
    state.closedEnvelope = !form.Icon1->isHidden();
    state.openEnvelope = !form.Icon2->isHidden();
    state.min = form.Progress->Min();
    state.max = form.Progress->Max();
    state.pos = form.Progress->Position();
    state.caption = form.ScanButton->text();
    state.tag = form.ScanButton->Tag;
    state.clockRunning = form.Timer->isActive();
    state.clockText = form.Time->text();
    state.stepWidth = form.Step->width();
    state.stepHeight = form.Step->height();
    state.clockCount = form.Timer->Tag;
    state.worker = form.workerThread != nullptr;
    return state;
}

namespace {

    // Looks again every 10 ms while tries remain: 500 tries give about 5 s, after which it gives
    // up silently and the action never runs.
    void PollForDialog(const std::function<void(QFileDialog&)>& action, int triesLeft)
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->isVisible()) {
            action(*dialog);
        } else if (triesLeft > 0) {
            // Captured by copy, because the referenced action belongs to a timer callback that is
            // gone by the next try.
            QTimer::singleShot(10, [action, triesLeft] { PollForDialog(action, triesLeft - 1); });
        }
    }

} // namespace

void WhenDialogOpens(std::function<void(QFileDialog&)> action)
{
    QTimer::singleShot(0, [action = std::move(action)] { PollForDialog(action, 500); });
}

void ChooseInDialog(const QString& path, int filter)
{
    WhenDialogOpens([path, filter](QFileDialog& dialog) {
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        // The filter must be the index of an existing entry, since only reaching it ends the loop.
        while (types->currentIndex() < filter) {
            QTest::keyClick(types, Qt::Key_Down);
        }
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    });
}

void CancelDialog()
{
    WhenDialogOpens([](QFileDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
}

std::vector<WindowState> RunRecovery(TMainForm& form, const QString& path, int filter)
{
    std::vector<WindowState> states;
    form.Owner().observer = [&form, &states](const WindowChange&) { states.push_back(Capture(form)); };
    ChooseInDialog(path, filter);
    QTest::mouseClick(form.ScanButton, Qt::LeftButton);
    // The click returns after the dialog has closed, so a null worker here means no run is under
    // way. qWait keeps events flowing, and the wait ends after roughly 20 s even if the worker
    // remains.
    for (int i = 0; i < 2000 && form.workerThread != nullptr; ++i) {
        QTest::qWait(10);
    }
    // The observer refers to the local vector, so it must be detached before returning.
    form.Owner().observer = nullptr;
    return states;
}

bool HoldUntilStopped(const std::stop_token& stop)
{
    for (int i = 0; i < 20'000; ++i) {
        if (stop.stop_requested()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

GateFiles::GateFiles(Gate gate, std::function<std::stop_token()> stopToken)
    : gate_(gate)
    , stopToken_(std::move(stopToken))
{
}

bool GateFiles::StopRequested() const
{
    return stopToken_().stop_requested();
}

void GateFiles::Hold()
{
    // Set before blocking, so a test can wait for it and then request the stop.
    holding = true;
    HoldUntilStopped(stopToken_());
}

FileHandle GateFiles::OpenInput(const std::string& path, uint64_t* size, FileError* error)
{
    ++inputOpens;
    return ForwardingFiles::OpenInput(path, size, error);
}

FileHandle GateFiles::OpenOutput(const std::string& path, OutputMode mode, FileError* error)
{
    if (gate_ == Gate::ThirdMessage && path.ends_with("/mail_2.eml")) {
        Hold();
    } else if (StopRequested() && path.ends_with(".eml")) {
        ++outputsAfterStop;
    }
    return ForwardingFiles::OpenOutput(path, mode, error);
}

bool GateFiles::ReadAt(FileHandle file, uint64_t offset, void* buffer, uint32_t count, uint32_t* got)
{
    // The offset is tested first, so a read at 0 does not use up the gate; exchange lets just one
    // read hold.
    if (gate_ == Gate::SecondScanRead && offset > 0 && !gateReached_.exchange(true)) {
        Hold();
    } else if (StopRequested()) {
        ++readsAfterStop;
    }
    return ForwardingFiles::ReadAt(file, offset, buffer, count, got);
}

} // namespace vantrel::testing
