// Whole runs through the real open dialog: the phases as the user sees them, the message
// files, the idle state afterwards, and the runs that find nothing or cannot start.
#include "window_test_support.h"

#include "app/link_label.h"
#include "app/open_dialog.h"
#include "app/progress_bar.h"
#include "front/run_texts.h"
#include "support/mailbox_builder.h"
#include "window/recovery_thread_proc.h"
#include "window/window_owner.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    void init() { startFolder_ = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(startFolder_); }

    void wholeRun();
    void secondRunStartsAfresh();
    void cancelledDialogChangesNothing();
    void fileThatIsNoMailbox();
    void engineThatCannotBeCreated();
    void lastLineSaysWhatWentWrong_data();
    void lastLineSaysWhatWentWrong();
    void secondRunReplacesTheEarlierFiles();
    void messageFilesAreDatedByTheirHeader();
    void threadThatCannotBeCreated();

private:
    // Presses Scan, lets `answer` deal with the dialog, calls `busy` once the run has begun,
    // and waits until the worker is released.
    void Run(
        TMainForm& form, const std::function<void(QFileDialog&)>& answer, const std::function<void()>& busy = [] {});

    QString startFolder_;
    std::vector<WindowState> afterClick_; // right after ScanButtonClick, before any change is carried out
    std::vector<WindowState> states_; // after each change that the worker carried over
};

void WindowRunTest::Run(
    TMainForm& form, const std::function<void(QFileDialog&)>& answer, const std::function<void()>& busy)
{
    afterClick_.clear();
    states_.clear();
    auto capture = QObject::connect(
        form.ScanButton, &QPushButton::clicked, &form, [this, &form] { afterClick_.push_back(Capture(form)); });
    form.Owner().observer = [this, &form](const WindowChange&) { states_.push_back(Capture(form)); };
    WhenDialogOpens(answer);
    QTest::mouseClick(form.ScanButton, Qt::LeftButton);
    busy();
    QTRY_VERIFY_WITH_TIMEOUT(form.workerThread == nullptr, 20000);
    form.Owner().observer = nullptr;
    QObject::disconnect(capture);
}

// 100 KiB: four scan windows, the last one short. Four chains, the last broken after its
// first chunk: 7 chunks, 4 heads, 3 messages complete.
void WindowRunTest::wholeRun()
{
    TempFolder folder;
    const std::string text0 = MessageText(1200, 0), text1 = MessageText(700, 1), text2 = MessageText(300, 2);
    MailboxBuilder(100 * 1024)
        .Chain({ 600, 2000, 40000 }, text0)
        .Chain({ 5000, 70000 }, text1)
        .Chain({ 9000 }, text2)
        .Chunk(12000, 90000, "broken after its first chunk")
        .Save(folder / "inbox.dbx");
    TMainForm form;
    QStringList launched;
    form.seams.launch = [&launched](const QString& target) { launched << target; };
    form.show();
    const QString path = Native(folder / "inbox.dbx");
    QString filter;
    Run(
        form,
        [&](QFileDialog& dialog) {
            filter = dialog.selectedNameFilter();
            ChooseInDialog(path);
        },
        [&form] { QTest::mouseClick(form.url, Qt::LeftButton); }); // a link leaves the run alone

    QCOMPARE(filter, QStringLiteral("DBX Files (*.dbx)"));
    QCOMPARE(launched, QStringList { "https://vantrel.example/index.html" });
    WindowState busy = afterClick_.at(0);
    QCOMPARE(busy.step, "Scanning " + path + " ...");
    QVERIFY(busy.caption == QStringLiteral("E&xit") && busy.tag == 1 && busy.pos == 0);
    QVERIFY(busy.clockRunning && busy.worker);
    QCOMPARE(Texts(states_),
        QStringList({ "Scanning " + path + " ...", "Sorting 7 items...", "Analizing 7 items...",
            "Recovering 4 messages...", "3 messages from 4 has been successfully recovered into inbox." }));
    // Per text: the header and the bar as the phase before it left them. The scan's last
    // window starts at 98,304 (12 units of 8 KiB) in a range of 102,400 / 8 KiB = 12.
    std::vector<WindowState> steps = PerStep(states_);
    const std::vector<std::vector<int>> bars { { 0, 100, 0 }, { 0, 12, 12 }, { 0, 12, 12 }, { 0, 7, 7 }, { 0, 4, 4 } };
    const std::vector<bool> open { false, false, false, true, true };
    for (size_t i = 0; i < steps.size(); ++i) {
        QCOMPARE((std::vector { steps[i].min, steps[i].max, steps[i].pos }), bars[i]);
        QCOMPARE(steps[i].openEnvelope, open[i]);
        QCOMPARE(steps[i].closedEnvelope, !open[i]);
        QVERIFY(steps[i].clockRunning && steps[i].worker);
    }
    // ShowIdle, then the release, are the last two changes.
    WindowState idle = states_.at(states_.size() - 2), released = states_.back();
    QCOMPARE((std::vector { idle.min, idle.max, idle.pos, idle.tag }), (std::vector { 0, 4, 0, 0 }));
    QVERIFY(!idle.clockRunning && idle.worker && idle.caption == QStringLiteral("&Scan"));
    QVERIFY(!released.worker && released.openEnvelope);
    QCOMPARE(released.step, QStringLiteral("3 messages from 4 has been successfully recovered into inbox."));
    QCOMPARE(LiveWorkerThreads(), 0);

    // A folder of its own beside the mailbox, named after it.
    QCOMPARE(folder.List(), (std::vector<std::string> { "inbox", "inbox.dbx" }));
    QCOMPARE(ListFolder(folder / "inbox"),
        (std::vector<std::string> { "mail_0.eml", "mail_1.eml", "mail_2.eml", "mail_3.eml", "vantrel-run.json" }));
    QCOMPARE(ReadFile(folder / "inbox" / "mail_0.eml"), text0);
    QCOMPARE(ReadFile(folder / "inbox" / "mail_1.eml"), text1);
    QCOMPARE(ReadFile(folder / "inbox" / "mail_2.eml"), text2);
    QCOMPARE(ReadFile(folder / "inbox" / "mail_3.eml"), std::string("broken after its first chunk"));
    QCOMPARE(QDir::currentPath(), QDir(Native(folder.Path())).canonicalPath());
}

// The dialog offers the last file, the clock keeps its last time until its first tick,
// the header goes back to the closed envelope, and the counts begin again.
void WindowRunTest::secondRunStartsAfresh()
{
    TempFolder first, second;
    MailboxBuilder().Chain({ 528 }, "first").Chain({ 2000 }, "run").Save(first / "first.dbx");
    const std::string again0 = MessageText(900, 7), again1 = MessageText(100, 8);
    MailboxBuilder().Chain({ 528, 2112 }, again0).Chain({ 4000 }, again1).Save(second / "again.dbx");
    TMainForm form;
    form.show();
    RunRecovery(form, Native(first / "first.dbx"));
    QVERIFY(!form.Icon2->isHidden());
    form.Time->setText(QStringLiteral("00:00:42"));
    const QString path = Native(second / "again.dbx");
    QString offered;
    Run(form, [&](QFileDialog& dialog) {
        offered = dialog.selectedFiles().value(0);
        ChooseInDialog(path);
    });

    QCOMPARE(offered, Native(first / "first.dbx"));
    QCOMPARE(afterClick_.at(0).step, "Scanning " + path + " ...");
    QCOMPARE(afterClick_.at(0).clockText, QStringLiteral("00:00:42"));
    QCOMPARE(afterClick_.at(0).clockCount, 0);
    QVERIFY(states_.front().closedEnvelope && !states_.front().openEnvelope);
    QCOMPARE(Texts(states_),
        QStringList({ "Scanning " + path + " ...", "Sorting 3 items...", "Analizing 3 items...",
            "Recovering 2 messages...", "2 messages from 2 has been successfully recovered into again." }));
    QCOMPARE(second.List(), (std::vector<std::string> { "again", "again.dbx" }));
    QCOMPARE(ReadFile(second / "again" / "mail_0.eml"), again0);
    QCOMPARE(ReadFile(second / "again" / "mail_1.eml"), again1);
    QCOMPARE(ListFolder(first / "first").size(), size_t { 3 });
}

void WindowRunTest::cancelledDialogChangesNothing()
{
    TempFolder folder;
    MailboxBuilder().Chain({ 528 }, "one").Save(folder / "box.dbx");
    TMainForm form;
    form.show();
    RunRecovery(form, Native(folder / "box.dbx"));
    WindowState before = Capture(form);
    CancelDialog();
    QTest::mouseClick(form.ScanButton, Qt::LeftButton);
    WindowState after = Capture(form);
    QCOMPARE(after.step, QStringLiteral("1 messages from 1 has been successfully recovered into box."));
    QCOMPARE(after.step, before.step);
    QCOMPARE(after.clockText, before.clockText);
    QVERIFY(!after.worker && after.tag == 0 && !after.clockRunning && after.openEnvelope);
    QCOMPARE(LiveWorkerThreads(), 0);
    QCOMPARE(folder.List().size(), size_t { 2 });
}

// Chosen under "All Files": every phase runs with zero counts and nothing is written.
// Chosen under "All Files": every phase runs with zero counts and nothing is written. The
// folder's name is longer than the window is wide: the status line runs past the edge.
void WindowRunTest::fileThatIsNoMailbox()
{
    TempFolder top;
    const std::filesystem::path folder = top / std::string(120, 'f');
    std::filesystem::create_directory(folder);
    WriteFile(folder / "notes", { 'n', 'o', 't', ' ', 'a', ' ', 'm', 'a', 'i', 'l' });
    TMainForm form;
    form.show();
    const QString path = Native(folder / "notes");
    Run(form, [&path](QFileDialog&) { ChooseInDialog(path, 1); });

    QCOMPARE(Texts(states_),
        QStringList({ "Scanning " + path + " ...", "Sorting 0 items...", "Analizing 0 items...",
            "Recovering 0 messages...", "notes is not an Outlook Express mailbox file." }));
    QVERIFY(afterClick_.at(0).stepWidth > form.width());
    // One line, whatever fonts stand in for missing glyphs: no wrap, less than two lines high.
    QVERIFY(!form.Step->wordWrap());
    QVERIFY2(afterClick_.at(0).stepHeight < 2 * form.Step->fontMetrics().lineSpacing(),
        qPrintable(QString::number(afterClick_.at(0).stepHeight)));
    QCOMPARE(std::distance(std::filesystem::directory_iterator(folder), {}), 1); // the file itself
    WindowState last = states_.back();
    QVERIFY(!last.worker && last.tag == 0 && last.pos == 0 && last.max == 0);
    // An empty range shows an empty bar, not Qt's busy animation.
    QVERIFY(form.Progress->maximum() > form.Progress->minimum());
    QCOMPARE(form.Progress->value(), form.Progress->minimum());
    QCOMPARE(form.OpenDialog->Dialog()->selectedNameFilter(), QStringLiteral("All Files (*)"));
}

void WindowRunTest::engineThatCannotBeCreated()
{
    TempFolder folder;
    MailboxBuilder().Chain({ 528 }, "one").Save(folder / "box.dbx");
    TMainForm form;
    form.seams.createEngine = [](FileApi&) { return std::unique_ptr<CDbx>(); };
    std::vector<WindowState> states = RunRecovery(form, Native(folder / "box.dbx"));
    QCOMPARE(Texts(states), QStringList({ QString::fromLatin1(kNoMemoryText) }));
    WindowState last = Capture(form);
    QVERIFY(!last.worker && last.tag == 0 && !last.clockRunning && last.caption == QStringLiteral("&Scan"));
    QCOMPARE(LiveWorkerThreads(), 0);
    QCOMPARE(folder.List(), std::vector<std::string> { "box.dbx" });
}

// A run that could not do all it should says so in its last line, and writes nothing where
// it should not.
void WindowRunTest::lastLineSaysWhatWentWrong_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<QStringList>("folder");
    QTest::newRow("mailbox in use") << 0 << "box.dbx could not be opened: it is in use by another program."
                                    << QStringList { "box.dbx" };
    QTest::newRow("message file blocked")
        << 1 << "1 messages from 2 has been recovered into box; 1 could not be written: is a folder, not a file."
        << QStringList { "box", "box.dbx" };
    QTest::newRow("folder in the way") << 2 << "The folder box could not be made: a file of that name is in the way."
                                       << QStringList { "box", "box.dbx" };
}

void WindowRunTest::lastLineSaysWhatWentWrong()
{
    QFETCH(int, setting);
    QFETCH(QString, lastLine);
    QFETCH(QStringList, folder);
    TempFolder top;
    MailboxBuilder().Chain({ 528 }, "one").Chain({ 2000 }, "two").Save(top / "box.dbx");
    int holder = -1;
    if (setting == 0) {
        holder = open((top / "box.dbx").c_str(), O_RDONLY);
        QCOMPARE(flock(holder, LOCK_EX), 0);
    } else if (setting == 1) {
        std::filesystem::create_directories(top / "box" / "mail_0.eml");
    } else {
        WriteFile(top / "box", { 'x' });
    }
    TMainForm form;
    std::vector<WindowState> states = RunRecovery(form, Native(top / "box.dbx"));
    if (holder >= 0) {
        close(holder);
    }
    QCOMPARE(states.back().step, lastLine);
    QStringList names;
    for (const std::string& name : top.List()) {
        names << QString::fromStdString(name);
    }
    QCOMPARE(names, folder);
    QVERIFY(!states.back().worker && states.back().tag == 0);
}

// The folder never holds a mix: a second run of the same mailbox removes what the first
// wrote before it writes its own.
void WindowRunTest::secondRunReplacesTheEarlierFiles()
{
    TempFolder top;
    MailboxBuilder().Chain({ 528 }, "a").Chain({ 2000 }, "b").Chain({ 4000 }, "c").Save(top / "box.dbx");
    TMainForm form;
    RunRecovery(form, Native(top / "box.dbx"));
    QCOMPARE(ListFolder(top / "box").size(), size_t { 4 });
    MailboxBuilder().Chain({ 528 }, "new").Save(top / "box.dbx");
    std::vector<WindowState> states = RunRecovery(form, Native(top / "box.dbx"));
    QCOMPARE(states.back().step, QStringLiteral("1 messages from 1 has been successfully recovered into box."));
    QCOMPARE(ListFolder(top / "box"), (std::vector<std::string> { "mail_0.eml", "vantrel-run.json" }));
    QCOMPARE(ReadFile(top / "box" / "mail_0.eml"), std::string("new"));
}

// A message file's modification time is its Date: header's (1052915400 s: 14 May 2003 12:30 UTC).
void WindowRunTest::messageFilesAreDatedByTheirHeader()
{
    TempFolder top;
    MailboxBuilder()
        .Chain({ 528 }, "Date: Wed, 14 May 2003 14:30:00 +0200\r\nSubject: x\r\n\r\nbody")
        .Chain({ 2000 }, "no header at all")
        .Save(top / "box.dbx");
    TMainForm form;
    RunRecovery(form, Native(top / "box.dbx"));
    struct stat dated { };
    QCOMPARE(stat((top / "box" / "mail_0.eml").c_str(), &dated), 0);
    QCOMPARE(static_cast<long long>(dated.st_mtime), 1052915400LL);
    struct stat undated { };
    QCOMPARE(stat((top / "box" / "mail_1.eml").c_str(), &undated), 0);
    QVERIFY(undated.st_mtime > 1052915400LL + 365LL * 24 * 3600 * 20); // the run's own time
}

// No thread, no busy state: the window stays idle and another press may try again.
void WindowRunTest::threadThatCannotBeCreated()
{
    TempFolder folder;
    MailboxBuilder().Chain({ 528 }, "one").Save(folder / "box.dbx");
    TMainForm form;
    form.seams.workerStackSize = size_t { 1 } << 46;
    ChooseInDialog(Native(folder / "box.dbx"));
    QTest::mouseClick(form.ScanButton, Qt::LeftButton);
    WindowState state = Capture(form);
    QCOMPARE(state.step, QStringLiteral("Select a file..."));
    QVERIFY(!state.worker && state.tag == 0 && !state.clockRunning);
    QCOMPARE(LiveWorkerThreads(), 0);

    form.seams.workerStackSize = kWorkerStackSize;
    std::vector<WindowState> states = RunRecovery(form, Native(folder / "box.dbx"));
    QCOMPARE(states.back().step, QStringLiteral("1 messages from 1 has been successfully recovered into box."));
}

VANTREL_WINDOW_TEST_MAIN(WindowRunTest)
#include "test_window_run.moc"
