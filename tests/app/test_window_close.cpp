// Closing the window in every phase of a run: the worker is asked to stop and waited for,
// begins nothing after that, and its handle is released exactly once.
#include "window_test_support.h"

#include "app/window_owner.h"
#include "support/mailbox_builder.h"

#include <QFileDialog>
#include <QLabel>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

enum class Phase { Scan, Sort, Analysis, Extraction, Finishing };
enum class Closer { ExitButton, EnterKey, AltX, CloseBox };

// 3 MiB, so that the scan takes more than one read; 40 one-chunk messages spread over it.
void SaveLargeMailbox(const std::filesystem::path& path)
{
    MailboxBuilder box(3 * 1024 * 1024);
    for (size_t i = 0; i < 40; ++i) {
        box.Chain({1024 + i * 65'536}, MessageText(200, static_cast<unsigned>(i)));
    }
    box.Save(path);
}

bool StartsWith(const WindowChange& change, WindowChange::Kind kind, const char* text = "")
{
    return change.kind == kind && change.text.starts_with(text);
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

} // namespace

Q_DECLARE_METATYPE(Phase)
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
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<Closer>("closer");
    QTest::newRow("scan, Exit button") << Phase::Scan << Closer::ExitButton;
    QTest::newRow("sort, Enter") << Phase::Sort << Closer::EnterKey;
    QTest::newRow("analysis, Alt+X") << Phase::Analysis << Closer::AltX;
    QTest::newRow("extraction, close box") << Phase::Extraction << Closer::CloseBox;
    QTest::newRow("extraction, Exit button") << Phase::Extraction << Closer::ExitButton;
    QTest::newRow("finishing, close box") << Phase::Finishing << Closer::CloseBox;
}

void WindowCloseTest::closeDuringRun()
{
    QFETCH(Phase, phase);
    QFETCH(Closer, closer);
    TempFolder folder;
    SaveLargeMailbox(folder / "large.dbx");
    TMainForm form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto stopToken = [&form] { return form.WorkerStopToken(); };
    GateFiles files(phase == Phase::Scan         ? GateFiles::Gate::SecondRead
                    : phase == Phase::Extraction ? GateFiles::Gate::ThirdMessage
                                                 : GateFiles::Gate::None,
                    stopToken);
    form.seams.files = &files;
    std::atomic<bool> holding{false};
    std::atomic<int> rangesAfterStop{0};
    bool analysing = false;
    form.Owner().probe = [&](const WindowChange& change) {
        analysing = analysing || StartsWith(change, WindowChange::Kind::Step, "Analizing");
        bool hold = (phase == Phase::Sort && StartsWith(change, WindowChange::Kind::Step, "Sorting")) ||
                    (phase == Phase::Analysis && analysing && change.kind == WindowChange::Kind::Pos) ||
                    (phase == Phase::Finishing && change.kind == WindowChange::Kind::Release);
        if (hold && !holding.exchange(true)) {
            HoldUntilStopped(stopToken());
        } else if (stopToken().stop_requested() && change.kind == WindowChange::Kind::Range) {
            ++rangesAfterStop;  // every engine phase but the sort begins with its range
        }
    };
    ChooseInDialog(QString::fromStdString((folder / "large.dbx").string()));
    QTest::mouseClick(form.ScanButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(holding || files.holding, 20000);
    if (phase == Phase::Finishing) {
        QTRY_COMPARE_WITH_TIMEOUT(form.ScanButton->Tag, 0, 20000);
        bool dialogOpened = false;
        WhenDialogOpens([&dialogOpened](QFileDialog& dialog) {
            dialogOpened = true;
            dialog.reject();
        });
        QTest::mouseClick(form.ScanButton, Qt::LeftButton);  // a press while finishing does nothing
        QTest::qWait(50);
        QVERIFY(!dialogOpened);
        QVERIFY(form.workerThread != nullptr);
    }
    CloseWith(form, closer);
    QTRY_VERIFY(!form.isVisible());  // an access key presses its button a moment later
    const QString stepAtClose = form.Step->text();
    QVERIFY(form.workerThread == nullptr);
    QCOMPARE(LiveWorkerThreads(), 0);
    QVERIFY(!form.Timer->isActive());
    QTest::qWait(50);  // whatever was queued is dropped, not carried out on the closed window
    QCOMPARE(form.Step->text(), stepAtClose);
    // Nothing begun after the stop: no phase, no message file, no read.
    QCOMPARE(rangesAfterStop.load(), 0);
    QCOMPARE(files.readsAfterStop.load(), 0);
    QCOMPARE(files.outputsAfterStop.load(), 0);
    const int expectedOpens = phase == Phase::Extraction || phase == Phase::Finishing ? 2 : 1;
    QCOMPARE(files.inputOpens.load(), expectedOpens);
    std::vector<std::string> written = folder.List();
    size_t expectedFiles = phase == Phase::Extraction ? 4 : phase == Phase::Finishing ? 41 : 1;
    QCOMPARE(written.size(), expectedFiles);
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
