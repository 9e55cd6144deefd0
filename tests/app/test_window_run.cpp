// Whole runs through the real open dialog: the phases as the user sees them, the message
// files, the idle state afterwards, and the runs that find nothing or cannot start.
#include "window_test_support.h"

#include "app/link_label.h"
#include "app/open_dialog.h"
#include "app/progress_bar.h"
#include "app/recovery_thread_proc.h"
#include "app/window_owner.h"
#include "support/mailbox_builder.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// The first state seen with each status text, in order: one per phase.
std::vector<WindowState> PerStep(const std::vector<WindowState>& states)
{
    std::vector<WindowState> steps;
    for (const WindowState& state : states) {
        if (steps.empty() || steps.back().step != state.step) {
            steps.push_back(state);
        }
    }
    return steps;
}

QStringList Texts(const std::vector<WindowState>& states)
{
    QStringList texts;
    for (const WindowState& state : PerStep(states)) {
        texts << state.step;
    }
    return texts;
}

QString Native(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

class WindowRunTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        startFolder_ = QDir::currentPath();
    }
    void cleanup()
    {
        QDir::setCurrent(startFolder_);
    }

    void wholeRunThenSecondRunThenCancel();
    void fileThatIsNoMailbox();
    void engineThatCannotBeCreated();
    void threadThatCannotBeCreated();

private:
    QString startFolder_;
};

// 100 KiB: four scan windows, the last one short. Four chains, the last broken after its
// first chunk: 7 chunks, 4 heads, 3 messages complete.
void WindowRunTest::wholeRunThenSecondRunThenCancel()
{
    TempFolder folder;
    const std::string text0 = MessageText(1200, 0), text1 = MessageText(700, 1), text2 = MessageText(300, 2);
    MailboxBuilder(100 * 1024)
        .Chain({600, 2000, 40000}, text0)
        .Chain({5000, 70000}, text1)
        .Chain({9000}, text2)
        .Chunk(12000, 90000, "broken after its first chunk")
        .Save(folder / "inbox.dbx");
    TMainForm form;
    std::vector<QString> launched;
    form.seams.launch = [&launched](const QString& target) { launched.push_back(target); };
    form.show();
    const QString path = Native(folder / "inbox.dbx");

    // The state right after ScanButtonClick, before the event loop carries out any change.
    std::vector<WindowState> afterClick;
    QObject::connect(form.ScanButton, &QPushButton::clicked, &form, [&] { afterClick.push_back(Capture(form)); });
    QString firstFilter;
    WhenDialogOpens([&](QFileDialog& dialog) {
        firstFilter = dialog.selectedNameFilter();
        ChooseInDialog(path);
    });
    std::vector<WindowState> states;
    form.Owner().observer = [&](const WindowChange&) { states.push_back(Capture(form)); };
    QTest::mouseClick(form.ScanButton, Qt::LeftButton);
    QTest::mouseClick(form.url, Qt::LeftButton);  // a link during the run leaves the run alone
    QTRY_VERIFY_WITH_TIMEOUT(form.workerThread == nullptr, 20000);
    form.Owner().observer = nullptr;

    QCOMPARE(firstFilter, QStringLiteral("DBX Files (*.dbx)"));
    std::vector<WindowState> busy = afterClick;
    QCOMPARE(busy[0].step, "Scanning " + path + " ...");
    QCOMPARE(busy[0].caption, QStringLiteral("E&xit"));
    QCOMPARE(busy[0].tag, 1);
    QVERIFY(busy[0].clockRunning && busy[0].worker && busy[0].pos == 0);
    QCOMPARE(launched, std::vector<QString>{QStringLiteral("https://vantrel.example/index.html")});

    QCOMPARE(Texts(states), QStringList({"Scanning " + path + " ...", "Sorting 7 items...", "Analizing 7 items...", "Recovering 4 messages...",
                                         "3 messages from 4 has been successfully recovered."}));
    // steps[0] is the first change, the closed envelope, shown while the scan still runs.
    std::vector<WindowState> steps = PerStep(states);
    steps.erase(steps.begin());
    // Sorting: the scan's last window (98,304 / 8 KiB = 12) of a range of 102,400 / 8 KiB = 12.
    QVERIFY(steps[0].closedEnvelope && !steps[0].openEnvelope);
    QCOMPARE((std::vector{steps[0].min, steps[0].max, steps[0].pos}), (std::vector{0, 12, 12}));
    QVERIFY(steps[1].closedEnvelope && !steps[1].openEnvelope);
    QCOMPARE((std::vector{steps[1].min, steps[1].max, steps[1].pos}), (std::vector{0, 12, 12}));
    QVERIFY(!steps[2].closedEnvelope && steps[2].openEnvelope);
    QCOMPARE((std::vector{steps[2].min, steps[2].max, steps[2].pos}), (std::vector{0, 7, 7}));
    QCOMPARE((std::vector{steps[3].min, steps[3].max, steps[3].pos}), (std::vector{0, 4, 4}));
    QVERIFY(steps[3].clockRunning && steps[3].worker);
    // ShowIdle, then the release, are the last two changes.
    WindowState idle = states[states.size() - 2], released = states.back();
    QCOMPARE((std::vector{idle.min, idle.max, idle.pos, idle.tag}), (std::vector{0, 4, 0, 0}));
    QVERIFY(!idle.clockRunning && idle.worker && idle.caption == QStringLiteral("&Scan"));
    QVERIFY(!released.worker && released.openEnvelope);
    QCOMPARE(released.step, QStringLiteral("3 messages from 4 has been successfully recovered."));
    QCOMPARE(LiveWorkerThreads(), 0);

    QCOMPARE(folder.List(), (std::vector<std::string>{"inbox.dbx", "mail_0.eml", "mail_1.eml", "mail_2.eml",
                                                      "mail_3.eml"}));
    QCOMPARE(ReadFile(folder / "mail_0.eml"), text0);
    QCOMPARE(ReadFile(folder / "mail_1.eml"), text1);
    QCOMPARE(ReadFile(folder / "mail_2.eml"), text2);
    QCOMPARE(ReadFile(folder / "mail_3.eml"), std::string("broken after its first chunk"));
    QCOMPARE(QDir::currentPath(), QDir(Native(folder.Path())).canonicalPath());

    // A second run elsewhere: the dialog offers the last file, the clock keeps its last
    // time until its first tick, and the header goes back to the closed envelope.
    TempFolder other;
    const std::string again0 = MessageText(900, 7), again1 = MessageText(100, 8);
    MailboxBuilder().Chain({528, 2112}, again0).Chain({4000}, again1).Save(other / "again.dbx");
    form.Time->setText(QStringLiteral("00:00:42"));
    QString offered;
    WhenDialogOpens([&](QFileDialog& dialog) {
        offered = dialog.selectedFiles().value(0);
        ChooseInDialog(Native(other / "again.dbx"));
    });
    states.clear();
    form.Owner().observer = [&](const WindowChange&) { states.push_back(Capture(form)); };
    QTest::mouseClick(form.ScanButton, Qt::LeftButton);
    QCOMPARE(afterClick.back().step, "Scanning " + Native(other / "again.dbx") + " ...");
    QCOMPARE(afterClick.back().clockText, QStringLiteral("00:00:42"));
    QCOMPARE(afterClick.back().clockCount, 0);
    QTRY_VERIFY_WITH_TIMEOUT(form.workerThread == nullptr, 20000);
    form.Owner().observer = nullptr;
    QCOMPARE(offered, path);
    QVERIFY(states.front().closedEnvelope && !states.front().openEnvelope);
    QCOMPARE(Texts(states), QStringList({"Scanning " + Native(other / "again.dbx") + " ...", "Sorting 3 items...", "Analizing 3 items...", "Recovering 2 messages...",
                                         "2 messages from 2 has been successfully recovered."}));
    QCOMPARE(ReadFile(other / "mail_0.eml"), again0);
    QCOMPARE(ReadFile(other / "mail_1.eml"), again1);
    QCOMPARE(folder.List().size(), size_t{5});

    // A cancelled dialog changes nothing.
    WindowState before = Capture(form);
    CancelDialog();
    QTest::mouseClick(form.ScanButton, Qt::LeftButton);
    WindowState after = Capture(form);
    QCOMPARE(after.step, before.step);
    QVERIFY(!after.worker && after.tag == 0 && !after.clockRunning);
    QCOMPARE(LiveWorkerThreads(), 0);
}

// Chosen under "All Files": every phase runs with zero counts and nothing is written.
void WindowRunTest::fileThatIsNoMailbox()
{
    TempFolder folder;
    WriteFile(folder / "notes", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'a', 'i', 'l', 'b', 'o', 'x'});
    TMainForm form;
    form.show();
    std::vector<WindowState> states = RunRecovery(form, Native(folder / "notes"), 1);
    QCOMPARE(Texts(states), QStringList({"Scanning " + Native(folder / "notes") + " ...", "Sorting 0 items...", "Analizing 0 items...", "Recovering 0 messages...",
                                         "0 messages from 0 has been successfully recovered."}));
    QCOMPARE(folder.List(), std::vector<std::string>{"notes"});
    WindowState last = states.back();
    QVERIFY(!last.worker && last.tag == 0 && last.pos == 0 && last.max == 0);
    // An empty range shows an empty bar, not Qt's busy animation.
    QVERIFY(form.Progress->maximum() > form.Progress->minimum());
    QCOMPARE(form.Progress->value(), form.Progress->minimum());
    QCOMPARE(form.OpenDialog->Dialog()->selectedNameFilter(), QStringLiteral("All Files (*)"));
}

void WindowRunTest::engineThatCannotBeCreated()
{
    TempFolder folder;
    MailboxBuilder().Chain({528}, "one").Save(folder / "box.dbx");
    TMainForm form;
    form.seams.createEngine = [](FileApi&) { return std::unique_ptr<CDbx>(); };
    std::vector<WindowState> states = RunRecovery(form, Native(folder / "box.dbx"));
    QCOMPARE(Texts(states), QStringList({QString::fromLatin1(kNoMemoryText)}));
    WindowState last = Capture(form);
    QVERIFY(!last.worker && last.tag == 0 && !last.clockRunning && last.caption == QStringLiteral("&Scan"));
    QCOMPARE(LiveWorkerThreads(), 0);
    QCOMPARE(folder.List(), std::vector<std::string>{"box.dbx"});
}

// No thread, no busy state: the window stays idle and another press may try again.
void WindowRunTest::threadThatCannotBeCreated()
{
    TempFolder folder;
    MailboxBuilder().Chain({528}, "one").Save(folder / "box.dbx");
    TMainForm form;
    form.seams.workerStackSize = size_t{1} << 46;
    ChooseInDialog(Native(folder / "box.dbx"));
    QTest::mouseClick(form.ScanButton, Qt::LeftButton);
    WindowState state = Capture(form);
    QCOMPARE(state.step, QStringLiteral("Select a file..."));
    QVERIFY(!state.worker && state.tag == 0 && !state.clockRunning);
    QCOMPARE(LiveWorkerThreads(), 0);

    form.seams.workerStackSize = kWorkerStackSize;
    std::vector<WindowState> states = RunRecovery(form, Native(folder / "box.dbx"));
    QCOMPARE(states.back().step, QStringLiteral("1 messages from 1 has been successfully recovered."));
}

VANTREL_WINDOW_TEST_MAIN(WindowRunTest)
#include "test_window_run.moc"
