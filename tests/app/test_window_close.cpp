// Closing the window in every phase of a run: the worker is asked to stop and waited for,
// begins nothing after that, and its handle is released exactly once.
#include "window_test_support.h"

#include "support/mailbox_builder.h"
#include "window/window_owner.h"

#include <QFileDialog>
#include <QLabel>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

enum class RunPhase { Scan, Sort, Analysis, Extraction, Finishing };
enum class Closer { ExitButton, EnterKey, AltX, CloseBox };

// 3 MiB, so that the scan takes more than one read; 40 one-chunk messages spread over it.
void SaveLargeMailbox(const std::filesystem::path& path)
{
    MailboxBuilder box(3 * 1024 * 1024);
    for (size_t i = 0; i < 40; ++i) {
        box.Chain({ 1024 + i * 65'536 }, MessageText(200, static_cast<unsigned>(i)));
    }
    box.Save(path);
}

bool StartsWith(const WindowChange& change, WindowChange::Kind kind, const char* text = "")
{
    return change.kind == kind && change.text.starts_with(text);
}

// Holds the worker at the change that stands for `phase` until the window asks it to stop,
// and counts the engine phases begun after that request.
class PhaseHold {
public:
    PhaseHold(TMainForm& form, RunPhase phase)
        : form_(form)
        , phase_(phase)
    {
        form.Owner().probe = [this](const WindowChange& change) { See(change); };
    }

    std::atomic<bool> holding { false };
    std::atomic<int> rangesAfterStop { 0 };

private:
    // Worker thread.
    void See(const WindowChange& change)
    {
        analysing_ = analysing_ || StartsWith(change, WindowChange::Kind::Step, "Analizing");
        bool hold = (phase_ == RunPhase::Sort && StartsWith(change, WindowChange::Kind::Step, "Sorting"))
            || (phase_ == RunPhase::Analysis && analysing_ && change.kind == WindowChange::Kind::Pos)
            || (phase_ == RunPhase::Finishing && change.kind == WindowChange::Kind::Release);
        std::stop_token stop = form_.WorkerStopToken();
        if (hold && !holding.exchange(true)) {
            HoldUntilStopped(stop);
        } else if (stop.stop_requested() && change.kind == WindowChange::Kind::Range) {
            ++rangesAfterStop; // every engine phase but the sort begins with its range
        }
    }

    TMainForm& form_;
    RunPhase phase_;
    bool analysing_ = false;
};

GateFiles::Gate GateFor(RunPhase phase)
{
    return phase == RunPhase::Scan      ? GateFiles::Gate::SecondScanRead
        : phase == RunPhase::Extraction ? GateFiles::Gate::ThirdMessage
                                        : GateFiles::Gate::None;
}

// Between ShowIdle and the release: a press of the button opens no dialog.
void PressWhileFinishing(TMainForm& form)
{
    QTRY_COMPARE_WITH_TIMEOUT(form.ScanButton->Tag, 0, 20000);
    bool dialogOpened = false;
    WhenDialogOpens([&dialogOpened](QFileDialog& dialog) {
        dialogOpened = true;
        dialog.reject();
    });
    QTest::mouseClick(form.ScanButton, Qt::LeftButton);
    QTest::qWait(50);
    QVERIFY(!dialogOpened);
    QVERIFY(form.workerThread != nullptr);
}

void CloseWith(TMainForm& form, Closer closer)
{
    switch (closer) {
    case Closer::ExitButton:
        QTest::mouseClick(form.ScanButton, Qt::LeftButton);
        break;
    case Closer::EnterKey:
        QTest::keyClick(form.ScanButton, Qt::Key_Return);
        break;
    case Closer::AltX:
        // Offscreen, no window manager gives the window back its activation after the dialog.
        QApplication::setActiveWindow(&form);
        QTest::keyClick(form.ScanButton, Qt::Key_X, Qt::AltModifier);
        break;
    case Closer::CloseBox:
        form.close();
        break;
    }
}

// The files in `folder` and in the folders inside it.
int FilesIn(const std::filesystem::path& folder)
{
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    return files;
}

} // namespace

Q_DECLARE_METATYPE(RunPhase)
Q_DECLARE_METATYPE(Closer)

class WindowCloseTest : public QObject {
    Q_OBJECT

private slots:
    void closeDuringRun_data();
    void closeDuringRun();
    void closeWhileIdle();
};

void WindowCloseTest::closeDuringRun_data()
{
    QTest::addColumn<RunPhase>("phase");
    QTest::addColumn<Closer>("closer");
    // In the folder and the message folder beside the mailbox, the mailbox included. The third
    // message's file is held as it is made, which is once its header has come: it keeps that
    // header, and nothing later is begun.
    QTest::addColumn<int>("filesAfter");
    QTest::newRow("scan, Exit button") << RunPhase::Scan << Closer::ExitButton << 1;
    QTest::newRow("sort, Enter") << RunPhase::Sort << Closer::EnterKey << 1;
    QTest::newRow("analysis, Alt+X") << RunPhase::Analysis << Closer::AltX << 1;
    QTest::newRow("extraction, close box") << RunPhase::Extraction << Closer::CloseBox << 4;
    QTest::newRow("extraction, Exit button") << RunPhase::Extraction << Closer::ExitButton << 4;
    // Finishing: every message and the run's record are written.
    QTest::newRow("finishing, close box") << RunPhase::Finishing << Closer::CloseBox << 42;
}

void WindowCloseTest::closeDuringRun()
{
    QFETCH(RunPhase, phase);
    QFETCH(Closer, closer);
    QFETCH(int, filesAfter);
    TempFolder folder;
    SaveLargeMailbox(folder / "large.dbx");
    TMainForm form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    GateFiles files(GateFor(phase), [&form] { return form.WorkerStopToken(); });
    form.seams.files = &files;
    PhaseHold hold(form, phase);
    ChooseInDialog(QString::fromStdString((folder / "large.dbx").string()));
    QTest::mouseClick(form.ScanButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(hold.holding || files.holding, 20000);
    if (phase == RunPhase::Finishing) {
        PressWhileFinishing(form);
    }
    CloseWith(form, closer);
    QTRY_VERIFY(!form.isVisible()); // an access key presses its button a moment later

    QVERIFY(form.workerThread == nullptr);
    QCOMPARE(LiveWorkerThreads(), 0);
    QVERIFY(!form.Timer->isActive());
    const QString stepAtClose = form.Step->text();
    QTest::qWait(50); // whatever was queued is dropped, not carried out on the closed window
    QCOMPARE(form.Step->text(), stepAtClose);
    // Nothing begun after the stop: no phase, no read, no message file.
    QCOMPARE(hold.rangesAfterStop.load(), 0);
    QCOMPARE(files.readsAfterStop.load(), 0);
    QCOMPARE(files.outputsAfterStop.load(), 0);
    QCOMPARE(files.inputOpens.load(), 1); // held from the scan to the end of the extraction
    QCOMPARE(FilesIn(folder.Path()), filesAfter);
}

void WindowCloseTest::closeWhileIdle()
{
    TMainForm form;
    form.show();
    form.close();
    QVERIFY(!form.isVisible());
    QVERIFY(form.workerThread == nullptr);
    QCOMPARE(LiveWorkerThreads(), 0);
}

VANTREL_WINDOW_TEST_MAIN(WindowCloseTest)
#include "test_window_close.moc"
