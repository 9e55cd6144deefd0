// The elapsed-time clock: counts handled ticks, shows them as hh:mm:ss wrapping at 24 hours,
// makes up no missed tick, and stops with ShowIdle and FormClose.
#include "window_test_support.h"

#include <QLabel>
#include <QThread>

using namespace vantrel;
using namespace vantrel::testing;

class WindowClockTest : public QObject {
    Q_OBJECT

private slots:
    void tickText_data();
    void tickText();
    void missedTicksAreNotMadeUp();
    void stopsOnShowIdle();
    void stopsOnFormClose();
    void busyKeepsTheLastTimeUntilTheFirstTick();
};

void WindowClockTest::tickText_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("text");
    QTest::newRow("first") << 1 << "00:00:01";
    QTest::newRow("59") << 59 << "00:00:59";
    QTest::newRow("a minute") << 60 << "00:01:00";
    QTest::newRow("3599") << 3599 << "00:59:59";
    QTest::newRow("an hour") << 3600 << "01:00:00";
    QTest::newRow("3661") << 3661 << "01:01:01";
    QTest::newRow("last of a day") << 24 * 3600 - 1 << "23:59:59";
    QTest::newRow("a day wraps") << 24 * 3600 << "00:00:00";
    QTest::newRow("a day and one") << 24 * 3600 + 1 << "00:00:01";
    QTest::newRow("25 hours and 61") << 25 * 3600 + 61 << "01:01:01";
}

void WindowClockTest::tickText()
{
    QFETCH(int, ticks);
    QFETCH(QString, text);
    TMainForm form;
    form.Timer->Tag = ticks - 1;
    form.TimerTimer();
    QCOMPARE(form.Time->text(), text);
    QCOMPARE(form.Timer->Tag, ticks);
    QVERIFY(form.Timer->isActive()); // each tick starts the clock again
    QCOMPARE(form.Timer->interval(), 1000);
}

// A shorter interval keeps the test quick; the rule is the same at any interval.
void WindowClockTest::missedTicksAreNotMadeUp()
{
    TMainForm form;
    form.Timer->setInterval(250);
    form.ShowBusy();
    QThread::msleep(900); // the UI thread handles nothing for three intervals and more
    QCoreApplication::processEvents();
    QCOMPARE(form.Timer->Tag, 1);
    QCOMPARE(form.Time->text(), QStringLiteral("00:00:01"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(form.Timer->Tag, 1); // the next tick is a whole interval after the restart
    QTRY_COMPARE(form.Timer->Tag, 2);
    QCOMPARE(form.Time->text(), QStringLiteral("00:00:02"));
}

void WindowClockTest::stopsOnShowIdle()
{
    TMainForm form;
    form.Timer->setInterval(20);
    form.ShowBusy();
    QTRY_VERIFY(form.Timer->Tag >= 2);
    form.ShowIdle();
    const int ticks = form.Timer->Tag;
    const QString text = form.Time->text();
    QTest::qWait(150);
    QVERIFY(!form.Timer->isActive());
    QCOMPARE(form.Timer->Tag, ticks);
    QCOMPARE(form.Time->text(), text);
}

void WindowClockTest::stopsOnFormClose()
{
    TMainForm form;
    form.show();
    form.Timer->setInterval(20);
    form.ShowBusy();
    QTRY_VERIFY(form.Timer->Tag >= 1);
    form.close();
    const int ticks = form.Timer->Tag;
    QTest::qWait(150);
    QVERIFY(!form.Timer->isActive());
    QCOMPARE(form.Timer->Tag, ticks);
}

void WindowClockTest::busyKeepsTheLastTimeUntilTheFirstTick()
{
    TMainForm form;
    QCOMPARE(form.Time->text(), QStringLiteral("00:00:00"));
    form.Timer->Tag = 41;
    form.TimerTimer();
    form.ShowIdle();
    form.Timer->setInterval(50);
    form.ShowBusy();
    QCOMPARE(form.Time->text(), QStringLiteral("00:00:42"));
    QCOMPARE(form.Timer->Tag, 0);
    QTRY_COMPARE(form.Timer->Tag, 1);
    QCOMPARE(form.Time->text(), QStringLiteral("00:00:01"));
}

VANTREL_WINDOW_TEST_MAIN(WindowClockTest)
#include "test_window_clock.moc"
