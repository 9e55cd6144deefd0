// The window as it starts: every control's place, size, text and look, and the start-up
// state; the keys that press Scan; the error display.
#include "window_test_support.h"

#include "app/bevel.h"
#include "app/link_label.h"
#include "app/progress_bar.h"

#include <QFileDialog>
#include <QLabel>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Stands in the `place` column for a size taken from the control itself. `control()` tests only
// the width for it, so a row that uses it has to set width and height alike.
const int kSizedToText = -1;

// Throws out of its event handler, as a framework error would.
class ThrowingWidget final : public QWidget {
protected:
    // Throws for `QEvent::User` alone. The other events go on to QWidget, so creating and
    // destroying the widget raises nothing.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) {
            throw std::runtime_error("the system has no timer left");
        }
        return QWidget::event(event);
    }
};

} // namespace

// Qt Test runs a test that has a `_data` slot once for each row of its table. Every run builds its
// own `TMainForm`, so nothing a row does to the window reaches the next one.
class WindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void control_data();
    void control();
    void startUpState();
    void fontsAndColours();
    void keysPressScan_data();
    void keysPressScan();
    void errorEscapingAHandlerIsShown();
};

void WindowLayoutTest::control_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("place"); // width or height kSizedToText: the label fits its text
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");
    // The row's name doubles as the object name that `control()` looks up, so it has to match the
    // control's exactly. Positions are relative to `parent`, not to the window.
    auto row = [](const char* name, const char* parent, QRect place, const char* text, bool shown = true) {
        QTest::newRow(name) << name << parent << place << text << shown;
    };
    row("Bevel1", "MainForm", QRect(0, 48, 452, 4), "");
    row("Bevel2", "MainForm", QRect(8, 224, 436, 9), "");
    row("Label3", "MainForm", QRect(160, 164, kSizedToText, kSizedToText), "mail:");
    row("Label4", "MainForm", QRect(160, 150, kSizedToText, kSizedToText), "web:");
    row("url", "MainForm", QRect(186, 150, kSizedToText, kSizedToText), "https://vantrel.example");
    row("Label5", "MainForm", QRect(160, 136, kSizedToText, kSizedToText), "Made by the Vantrel project");
    row("Step", "MainForm", QRect(40, 96, kSizedToText, kSizedToText), "Select a file...");
    row("Time", "MainForm", QRect(8, 238, kSizedToText, kSizedToText), "00:00:00");
    row("mail", "MainForm", QRect(186, 164, kSizedToText, kSizedToText), "rescue@vantrel.example");
    row("ScanButton", "MainForm", QRect(368, 238, 75, 25), "&Scan");
    row("Panel1", "MainForm", QRect(0, 0, 452, 48), "");
    row("Icon1", "Panel1", QRect(8, 8, 32, 32), "", true);
    row("Label1", "Panel1", QRect(48, 8, kSizedToText, kSizedToText), "Vantrel mailbox rescue");
    row("Label2", "Panel1", QRect(48, 24, kSizedToText, kSizedToText), "for Outlook Express .dbx files");
    // Has the same place as Icon1: the two pictures lie on top of each other, and at the start
    // only Icon1 is shown.
    row("Icon2", "Panel1", QRect(8, 8, 32, 32), "", false);
    row("Progress", "MainForm", QRect(40, 112, 372, 16), "");
    row("Panel2", "MainForm", QRect(38, 134, 118, 51), "");
    row("Image2", "Panel2", QRect(2, 2, 114, 47), "");
}

void WindowLayoutTest::control()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QFETCH(bool, shown);
    TMainForm form;
    form.show();
    // Looked up by the object names the controls carry.
    auto byName = [&form](const QString& objectName) {
        // `findChild` searches below the form and never returns the form itself, so the parent
        // name "MainForm" needs its own branch.
        return objectName == form.objectName() ? static_cast<QWidget*>(&form) : form.findChild<QWidget*>(objectName);
    };
    QWidget* control = byName(name);
    QVERIFY2(control != nullptr, qPrintable(name));
    QCOMPARE(control->parentWidget(), byName(parent));
    QCOMPARE(control->pos(), place.topLeft());
    // ScanButton is held to its fixed 75 by 25, while url, with -1 for its width, is held to its
    // own `sizeHint()`. That keeps the labels' rows independent of the metrics of the font in use.
    QSize size = place.width() == kSizedToText ? control->sizeHint() : place.size();
    QCOMPARE(control->size(), size);
    // The limit is inclusive: Panel1 starts at 0 and is 452 wide, which just passes. `x()` counts
    // from the parent, so for a control inside a panel this bounds its place in the panel.
    QVERIFY(control->x() + control->width() <= 452); // every text fits the window at start-up
    // A label that carries a picture is left out. For a control that is neither a QLabel nor a
    // QPushButton the row's text is not compared at all.
    if (auto* label = qobject_cast<QLabel*>(control); label != nullptr && label->pixmap().isNull()) {
        QCOMPARE(label->text(), text);
        QVERIFY(!label->wordWrap());
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        // `QPushButton::text()` keeps the ampersand, so the table has "&Scan" and this also covers
        // the access key.
        QCOMPARE(button->text(), text);
    }
    // A child counts as visible only while its window is shown, which is why the form is shown
    // before the lookup.
    QCOMPARE(control->isVisible(), shown);
}

void WindowLayoutTest::startUpState()
{
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Vantrel 1.1"));
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Vantrel 1.1"));
    QCOMPARE(form.size(), QSize(452, 273));
    // Equal limits are what keep the user from resizing the window.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!form.windowIcon().isNull());
    WindowState state = Capture(form);
    QVERIFY(state.closedEnvelope && !state.openEnvelope && !state.worker && !state.clockRunning);
    // The order is min, max, position, then the tag: an empty bar over 0 to 100 and a tag of 0.
    QCOMPARE((std::vector { state.min, state.max, state.pos, state.tag }), (std::vector { 0, 100, 0, 0 }));
    QCOMPARE(form.Timer->Tag, 0);
    QCOMPARE(form.Timer->interval(), 1000);
    QVERIFY(form.ScanButton->isDefault());
    QCOMPARE(QApplication::focusWidget(), form.ScanButton);
    // The only tab stop: nothing else takes the focus.
    for (QWidget* child : form.findChildren<QWidget*>()) {
        // `findChildren` goes down through all levels and also returns widgets that are windows of
        // their own; those are passed over, as their focus does not concern this window.
        if (child->window() == &form) {
            QVERIFY2(child == form.ScanButton || child->focusPolicy() == Qt::NoFocus, child->metaObject()->className());
        }
    }
    // Icon2 is created after Icon1 and lies above it.
    QVERIFY(form.Panel1->children().indexOf(form.Icon2) > form.Panel1->children().indexOf(form.Icon1));
    QImage closed = form.Icon1->pixmap().toImage(), open = form.Icon2->pixmap().toImage();
    QVERIFY(closed.hasAlphaChannel() && open.hasAlphaChannel() && closed != open);
    QCOMPARE(closed.size(), QSize(32, 32));
    QCOMPARE(form.Image2->pixmap().size(), QSize(114, 47));
    QCOMPARE(form.Bevel1->LineEdge(), TBevel::Edge::Top);
    QCOMPARE(form.Bevel2->LineEdge(), TBevel::Edge::Bottom);
}

void WindowLayoutTest::fontsAndColours()
{
    TMainForm form;
    QCOMPARE(form.font().pixelSize(), 11);
    QCOMPARE(form.Label1->font().pixelSize(), 13);
    QVERIFY(form.Label1->font().bold());
    // `families()` gives the names asked for, whether or not the system has them. `value(0)`
    // yields an empty string for an empty list, so a missing family fails the comparison instead
    // of reading out of range.
    QCOMPARE(form.Label1->font().families().value(0), QStringLiteral("Arial"));
    QCOMPARE(form.url->font().families().value(0), QStringLiteral("Arial"));
    QCOMPARE(form.mail->font().families().value(0), QStringLiteral("MS Sans Serif"));
    // The font drawn is one the window names, never one the system happens to substitute.
    const QStringList named { "MS Sans Serif", "Arial", "Liberation Sans", "Nimbus Sans", "Helvetica" };
    // QFontInfo tells which font the system really chose, unlike the requests compared above. The
    // cast gives the list a single element type, since `url` is a `TLinkLabel`.
    for (QLabel* label : { form.Step, form.Label1, static_cast<QLabel*>(form.url) }) {
        // Qt may add the foundry in brackets: "Helvetica [xyz]" is cut at " [" to "Helvetica", and
        // a name without brackets stays whole.
        const QString family = QFontInfo(label->font()).family().section(QStringLiteral(" ["), 0, 0); // no foundry
        QVERIFY2(named.contains(family), qPrintable(family));
    }
    for (QLabel* link : { static_cast<QLabel*>(form.url), static_cast<QLabel*>(form.mail) }) {
        QCOMPARE(link->font().pixelSize(), 11);
        QVERIFY(link->font().underline());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    }
    QCOMPARE(form.Panel1->palette().color(QPalette::Window), QColor(Qt::white));
    // The palette's colour is painted over a panel's area only when the panel fills its own
    // background, so the colour check alone would not be enough.
    QVERIFY(form.Panel1->autoFillBackground() && form.Panel2->autoFillBackground());
    QVERIFY(!form.Progress->isTextVisible());
}

void WindowLayoutTest::keysPressScan_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The three keys take different routes to the button: Enter through its being the default
    // button or having the focus, Alt+S through the ampersand in its text, Space through the
    // focus.
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Alt+S") << int(Qt::Key_S) << int(Qt::AltModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
}

void WindowLayoutTest::keysPressScan()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TMainForm form;
    form.show();
    form.activateWindow();
    // Without an active window `focusWidget()` can be null and the access key is not matched, so
    // the key has to wait for this.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    bool opened = false;
    // Set up before the key is sent, because the dialog opens as a result of it. Rejecting it
    // means that no file is chosen and no run starts.
    WhenDialogOpens([&opened](QFileDialog& dialog) {
        opened = true;
        dialog.reject();
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Polled rather than checked at once, because an access key presses its button a moment later.
    QTRY_VERIFY(opened);
    QCOMPARE(form.Step->text(), QStringLiteral("Select a file..."));
}

void WindowLayoutTest::errorEscapingAHandlerIsShown()
{
    TMainForm form;
    QStringList shown;
    // `errorDisplay` is static and outlives this test, so the old one is kept and put back. No
    // check that could return early stands between the swap and the restore; one added there could
    // leave a recorder that refers to a dead list.
    auto display = TApplication::errorDisplay;
    TApplication::errorDisplay
        = [&shown](const QString& caption, const QString& message) { shown << caption << message; };
    ThrowingWidget widget;
    QEvent event(QEvent::User);
    // `sendEvent` delivers on this thread before it returns, so the recorder has to have been
    // called by then; the comparison waits for nothing.
    QCoreApplication::sendEvent(&widget, &event);
    TApplication::errorDisplay = display;
    // Comparing the whole list also fixes the number of reports: a second one would add two more
    // strings.
    QCOMPARE(shown, QStringList({ "Vantrel 1.1", "the system has no timer left" }));
}

VANTREL_WINDOW_TEST_MAIN(WindowLayoutTest)
#include "test_window_layout.moc"
