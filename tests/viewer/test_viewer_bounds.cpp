// What a hostile message may not do to the Qt viewer's window: widen or heighten it with long
// heading fields, fill memory with its source, or leave a size larger than the screen saved for
// the next start.
#include "viewer/source_pages.h"
#include "viewer/viewer_texts.h"
#include "viewer_qt/preview_pane.h"
#include "viewer_qt/viewer_window.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

// Adds whole pieces until there are at least that many bytes, so the text may run over by less
// than one piece: "ab " for 4 bytes gives 6. An empty piece would never end the loop.
std::string Repeated(const std::string& piece, size_t bytes)
{
    std::string text;
    while (text.size() < bytes) {
        text += piece;
    }
    return text;
}

// Finds the first widget of the type, at any depth, by its accessible name. The parent keeps
// ownership, and the caller has to check for null.
template <typename Widget> Widget* Named(QWidget& parent, const QString& name)
{
    for (Widget* child : parent.findChildren<Widget*>()) {
        if (child->accessibleName() == name) {
            return child;
        }
    }
    return nullptr;
}

// The text is compared with its ampersand, which marks the shortcut key, so callers write "&Next
// page".
QPushButton* Button(QWidget& parent, const QString& text)
{
    for (QPushButton* child : parent.findChildren<QPushButton*>()) {
        if (child->text() == text) {
            return child;
        }
    }
    return nullptr;
}

} // namespace

class ViewerBoundsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(settings_.isValid());
        // Keeps the tests out of the user's own settings. It has to come before any QSettings is
        // made, since a path set later does not reach objects that exist already.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
        QCoreApplication::setOrganizationName("Vantrel Test");
        QCoreApplication::setApplicationName("Viewer Bounds");
    }

    // Fields with and without spaces, five times the lines the pane has room for.
    void longHeadingFieldsKeepThePaneSmall()
    {
        const std::string spaced = Repeated("ab ", 300'000);
        // Four fields of about 300,000 bytes each, two of which offer no place to wrap.
        const std::string message = "From: " + Repeated("f", 300'000) + "@example.org\r\nTo: " + spaced
            + "\r\nCc: " + spaced + "\r\nSubject: " + Repeated("W", 300'000) + "\r\n\r\nBody.\r\n";
        PreviewPane pane;
        pane.Show(std::make_unique<PreviewedMessage>(message, "WINDOWS-1252"), {});
        pane.resize(600, 500);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QLabel* heading = Named<QLabel>(pane, "Heading");
        QVERIFY(heading != nullptr);
        // The bound is on the text of all the fields together: 5,500 characters out of some 1.2
        // million.
        QVERIFY2(heading->text().size() < 5 * 1100, qPrintable(QString::number(heading->text().size())));
        // A layout does not let a window shrink below its minimum size, so a large hint here would
        // push the window past the screen.
        QVERIFY2(pane.minimumSizeHint().width() < 1000, qPrintable(QString::number(pane.minimumSizeHint().width())));
        QVERIFY2(pane.minimumSizeHint().height() < 1000, qPrintable(QString::number(pane.minimumSizeHint().height())));
        // The height is taken from the widget around the label; the label itself may be taller.
        QVERIFY(heading->parentWidget()->height() <= heading->fontMetrics().lineSpacing() * 10);
    }

    // Lines of three bytes: a text edit holding them all would take a hundred times that.
    void theSourceShowsAPageAtATime()
    {
        // Three times kSourcePageLines lines of three bytes fill three pages. The two header
        // lines, the empty line and "end" are four lines more, which makes a fourth page.
        const std::string message = "Subject: soft\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
            + Repeated("=\r\n", 3 * kSourcePageLines * 3) + "end\r\n";
        PreviewPane pane;
        pane.Show(std::make_unique<PreviewedMessage>(message, "WINDOWS-1252"), {});
        QPlainTextEdit* source = Named<QPlainTextEdit>(pane, "Source");
        QLabel* place = Named<QLabel>(pane, "Source page");
        QPushButton* next = Button(pane, "&Next page");
        QPushButton* previous = Button(pane, "&Previous page");
        QVERIFY(source != nullptr && place != nullptr && next != nullptr && previous != nullptr);
        const QString size = QString::fromStdString(SizeText(message.size()));
        QCOMPARE(place->text(), "Page 1 of 4 of the source (" + size + ")");
        // One block more than there are lines, for the empty one after the last line end.
        QVERIFY(source->document()->blockCount() <= static_cast<int>(kSourcePageLines) + 1);
        QVERIFY(source->toPlainText().startsWith("Subject: soft"));
        QVERIFY(!previous->isEnabled());
        for (int i = 0; i < 3; ++i) {
            next->click();
        }
        QCOMPARE(place->text(), "Page 4 of 4 of the source (" + size + ")");
        QVERIFY(source->toPlainText().endsWith("end\n"));
        QVERIFY(!next->isEnabled());
        previous->click();
        QCOMPARE(place->text(), "Page 3 of 4 of the source (" + size + ")");
        // The widgets found above are used again, so a second Show has to fill the same ones and
        // go back from page 3 to the start.
        pane.Show(std::make_unique<PreviewedMessage>("Subject: short\r\n\r\nBody.\r\n", "WINDOWS-1252"), {});
        QCOMPARE(source->toPlainText(), QString("Subject: short\n\nBody.\n"));
        // The pane was never shown here, so isVisible would be false in any case; isVisibleTo asks
        // whether the label would show along with the pane.
        QVERIFY(!place->isVisibleTo(&pane));
    }

    // As an earlier version saved it after a long subject had widened the window.
    void aWindowLargerThanTheScreenIsFittedWhenRestoredAndWhenSaved()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        {
            QWidget grown;
            grown.setGeometry(-1994, 87, 32767, 680);
            // Has to be saved before the ViewerWindow is made, whose geometry is checked before it
            // is even shown.
            QSettings().setValue("viewer/geometry", grown.saveGeometry());
        }
        ViewerWindow window;
        QVERIFY2(area.contains(window.geometry()), qPrintable(Text(window.geometry())));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Three times the width and twice the height of the area, set while the window is open, so
        // that only the saving on close can bring it down.
        window.setGeometry(area.x() + 10, area.y() + 10, area.width() * 3, area.height() * 2);
        window.close();
        QWidget restored; // where Qt places it is Qt's; its size is what was saved
        QVERIFY(restored.restoreGeometry(QSettings().value("viewer/geometry").toByteArray()));
        QVERIFY2(restored.width() <= area.width() && restored.height() <= area.height(),
            qPrintable(Text(restored.geometry())));
    }

private:
    // For failure messages, as in "-1994,87 32767x680".
    static QString Text(const QRect& rect)
    {
        return QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    }

    // A member, so that the folder lasts through all the tests and is removed with the test
    // object.
    QTemporaryDir settings_;
};

QTEST_MAIN(ViewerBoundsTest)
#include "test_viewer_bounds.moc"
