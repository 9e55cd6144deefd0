// The carrier between the worker and the window, and the thread layer under the worker.
#include "window_test_support.h"

#include "app/progress_bar.h"
#include "window/window_owner.h"

#include <QLabel>
#include <thread>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

} // namespace

class WindowOwnerTest : public QObject {
    Q_OBJECT

private slots:
    void positionsAreCoalescedButNeverCrossARange();
    void changesAfterCloseAreDropped();
};

// Millions of positions, as a large analysis issues them: they arrive in order, the newest
// wins, and every range and text lands between the positions issued before and after it.
void WindowOwnerTest::positionsAreCoalescedButNeverCrossARange()
{
    TMainForm form;
    TWindowOwner& owner = form.Owner();
    owner.Open();
    struct Seen {
        WindowChange change;
        int min, max, pos;
    };
    std::vector<Seen> seen;
    owner.observer = [&](const WindowChange& change) {
        seen.push_back({ change, form.Progress->Min(), form.Progress->Max(), form.Progress->Position() });
    };
    constexpr int kPositions = 4'000'000;
    std::thread worker([&owner] {
        owner.SetProgressRange(0, kPositions);
        for (int i = 1; i <= kPositions; ++i) {
            owner.SetProgressPos(i);
        }
        owner.SetProgressRange(0, 10); // straight after the positions, with no other change between
        owner.SetProgressPos(3);
        owner.Post(WindowChange { WindowChange::Kind::Step, 0, 0, "end" });
    });
    QTRY_VERIFY_WITH_TIMEOUT(!seen.empty() && seen.back().change.text == "end", 30000);
    worker.join();

    std::vector<std::string> others;
    int lastPos = 0;
    size_t positions = 0;
    for (const Seen& entry : seen) {
        if (entry.change.kind == WindowChange::Kind::Pos) {
            QVERIFY(entry.change.first > lastPos); // in order, none twice
            lastPos = entry.change.first;
            ++positions;
        } else if (entry.change.kind == WindowChange::Kind::Range) {
            others.push_back("range " + std::to_string(entry.change.second) + " after " + std::to_string(lastPos));
            lastPos = 0;
        } else {
            others.push_back(
                entry.change.text + " at " + std::to_string(entry.pos) + " of " + std::to_string(entry.max));
        }
    }
    // The newest position of a range is shown before the next range replaces it.
    QCOMPARE(
        others, (std::vector<std::string> { "range 4000000 after 0", "range 10 after 4000000", "end at 3 of 10" }));
    QVERIFY2(positions < kPositions / 100, qPrintable(QString::number(positions)));
}

void WindowOwnerTest::changesAfterCloseAreDropped()
{
    TMainForm form;
    TWindowOwner& owner = form.Owner();
    owner.Open();
    std::thread worker([&owner] { owner.Post(WindowChange { WindowChange::Kind::Step, 0, 0, "queued" }); });
    worker.join();
    owner.Close();
    std::thread late([&owner] { owner.Post(WindowChange { WindowChange::Kind::Step, 0, 0, "late" }); });
    late.join();
    QTest::qWait(20);
    QCOMPARE(form.Step->text(), QStringLiteral("Select a file..."));
}

VANTREL_WINDOW_TEST_MAIN(WindowOwnerTest)
#include "test_window_owner.moc"
