// The maker links: what each opens, built from the label's text at the moment of the click,
// the logo's double click, and the pointer over the web link.
#include "window_test_support.h"

#include "app/bevel.h"
#include "app/link_label.h"
#include "app/progress_bar.h"

#include <QAccessible>
#include <QEnterEvent>

using namespace vantrel;
using namespace vantrel::testing;

// The tests that press a link put a recorder in `form.seams.launch`, so the targets are collected
// as strings and compared whole.
class WindowLinksTest : public QObject {
    Q_OBJECT

private slots:
    void clickOpens_data();
    void clickOpens();
    void logoOpensTheWebPageOnDoubleClickOnly();
    void pointerIsAHandOverTheWebLinkOnly();
    void screenReaderPressesTheLinks();
};

// Through the accessibility interface, as a screen reader sees the window: the links are links,
// pressing one opens what a click opens, and the pictures and the bar have names.
void WindowLinksTest::screenReaderPressesTheLinks()
{
    TMainForm form;
    form.show();
    QStringList launched;
    form.seams.launch = [&launched](const QString& opened) { launched << opened; };
    // The element type is spelled out because the pointers differ in type and `auto` could not
    // deduce one.
    for (QWidget* link : std::initializer_list<QWidget*> { form.url, form.mail, form.Image2 }) {
        // Qt owns the interface it returns and keeps it with the widget, so the test must not
        // delete it.
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(link);
        QVERIFY(reader != nullptr);
        QCOMPARE(reader->role(), QAccessible::Link);
        QVERIFY(!reader->text(QAccessible::Name).isEmpty());
        // Has to come before the press below, which goes through this pointer.
        QVERIFY(reader->actionInterface() != nullptr);
        reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    // The order is that of the loop, so the web page appears first for `url` and again for the
    // logo. Three entries also show that each press launches once.
    QCOMPARE(launched,
        QStringList({ "https://vantrel.example/index.html", "mailto:rescue@vantrel.example",
            "https://vantrel.example/index.html" }));
    QCOMPARE(QAccessible::queryAccessibleInterface(&form)->role(), QAccessible::Window);
    QCOMPARE(
        QAccessible::queryAccessibleInterface(form.Icon1)->text(QAccessible::Name), QStringLiteral("Closed envelope"));
    QVERIFY(!QAccessible::queryAccessibleInterface(form.Progress)->text(QAccessible::Name).isEmpty());
    QCOMPARE(QAccessible::queryAccessibleInterface(form.Bevel1)->role(), QAccessible::Separator);
}

void WindowLinksTest::clickOpens_data()
{
    QTest::addColumn<bool>("web");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("target");
    QTest::newRow("web as shown") << true << "https://vantrel.example"
                                  << "https://vantrel.example/index.html";
    // The blanks and the line break are dropped before "/index.html" is added; otherwise they
    // would end up in the middle of the target.
    QTest::newRow("web, blanks and a line break around") << true << "  https://vantrel.example\r\n"
                                                         << "https://vantrel.example/index.html";
    // Control characters go from both ends as blanks do, while the blank between a and b stays.
    // `QString::trimmed()` would not give this result, as it leaves \x01 and \x1f in place.
    QTest::newRow("web, control characters around, blank inside")
        << true << QString("\t\x01https://vantrel.example/a b\x1f ") << "https://vantrel.example/a b/index.html";
    // The ending is added as it is, with no look at the last character, so both slashes remain.
    QTest::newRow("web, trailing slash") << true << "https://vantrel.example/"
                                         << "https://vantrel.example//index.html";
    // An empty caption is not refused: the target is then the ending alone, just as an empty mail
    // caption gives the bare "mailto:".
    QTest::newRow("web, empty") << true << ""
                                << "/index.html";
    // The bytes c2 a0 are U+00A0 in UTF-8. It lies above the ordinary blank and is kept, where
    // `QString::trimmed()` would remove it.
    QTest::newRow("web, non-breaking space is no blank")
        << true << QString::fromUtf8("\xc2\xa0x.example") << QString::fromUtf8("\xc2\xa0x.example/index.html");
    QTest::newRow("mail as shown") << false << "rescue@vantrel.example"
                                   << "mailto:rescue@vantrel.example";
    QTest::newRow("mail, blanks around") << false << " \n rescue@vantrel.example \t"
                                         << "mailto:rescue@vantrel.example";
    QTest::newRow("mail, empty") << false << ""
                                 << "mailto:";
}

void WindowLinksTest::clickOpens()
{
    QFETCH(bool, web);
    QFETCH(QString, caption);
    QFETCH(QString, target);
    TMainForm form;
    form.show();
    QStringList launched;
    form.seams.launch = [&launched](const QString& opened) { launched << opened; };
    TLinkLabel* link = web ? form.url : form.mail;
    link->setText(caption);
    // The label has to take the size of its new text, because the click below needs a point inside
    // it.
    link->adjustSize();
    // The point (1, 1) lies inside only from a width of 2 on. For the empty captions the click's
    // handler is called directly, so the building of the target is still tested.
    if (link->width() > 1) {
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(1, 1));
    } else {
        web ? form.urlClick() : form.mailClick(); // an empty label offers nothing to click
    }
    // One entry exactly: a click that launched twice would fail here.
    QCOMPARE(launched, QStringList { target });
}

void WindowLinksTest::logoOpensTheWebPageOnDoubleClickOnly()
{
    TMainForm form;
    form.show();
    QStringList launched;
    form.seams.launch = [&launched](const QString& opened) { launched << opened; };
    // The single click comes first, while the list is still empty; after the double click it could
    // no longer be told apart.
    QTest::mouseClick(form.Image2, Qt::LeftButton);
    QVERIFY(launched.isEmpty());
    QTest::mouseDClick(form.Image2, Qt::LeftButton);
    QCOMPARE(launched, QStringList { "https://vantrel.example/index.html" });
}

void WindowLinksTest::pointerIsAHandOverTheWebLinkOnly()
{
    TMainForm form;
    form.show();
    // Enter and leave are sent by hand, so the result does not depend on where the real pointer
    // is.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(form.url, &enter);
    QCOMPARE(form.cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!form.url->testAttribute(Qt::WA_SetCursor)); // the window's cursor, not the label's
    // Besides testing the way back, this returns the window to the arrow. The checks on `mail` and
    // the logo need that start, or a hand left over from `url` would fail them.
    QCoreApplication::sendEvent(form.url, &leave);
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    QCoreApplication::sendEvent(form.mail, &enter);
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    QCoreApplication::sendEvent(form.Image2, &enter);
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
}

VANTREL_WINDOW_TEST_MAIN(WindowLinksTest)
#include "test_window_links.moc"
