// The preview's HTML never reaches outside the message: only its own cid: pictures load, and a
// click hands only web and mail addresses to the system.
#include "open_watch.h"
#include "viewer_qt/preview_browser.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace vantrel;

namespace {

// The HTML part comes first and the picture part last, each behind a "--b" line;
// decodesAPictureOnce cuts the text at those lines, so a change of layout here breaks that test.
std::string PictureMessage()
{
    // The tests tell this picture by its size of 4 by 3, since a refused picture comes back as 1
    // by 1.
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=b\r\n\r\n"
           "--b\r\nContent-Type: text/html\r\n\r\n<p>Hi <img src=\"cid:pic@x\"></p>\r\n"
           "--b\r\nContent-Type: image/png\r\nContent-ID: <pic@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + png.toBase64().toStdString() + "\r\n--b--\r\n";
}

QByteArray Png(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// Files that a hostile message names, each of which would show if it were read: pictures, style
// sheets and a FIFO, in `folder`.
bool LayBait(const QString& folder)
{
    // Each test row has a bait name of its own, so a failure shows which way of naming a file got
    // through. The name "cid:none.png" holds a colon, so a cid: address taken for a relative path
    // would find a real file.
    const QStringList pictures = { "abs.png", "url.png", "rel.png", "css.png", "table.png", "cid:none.png" };
    for (const QString& name : pictures) {
        QFile file(folder + '/' + name);
        // QFile::write returns -1 on failure and 0 for no bytes, so this also catches a picture
        // that could not be encoded.
        if (!file.open(QIODevice::WriteOnly) || file.write(Png(40, 30)) <= 0) {
            return false;
        }
    }
    // Both sheets point to css.png, which is among the pictures above.
    for (const QString& name : { QString("sheet.css"), QString("import.css") }) {
        QFile file(folder + '/' + name);
        if (!file.open(QIODevice::WriteOnly) || file.write("p { background-image: url(css.png) }") <= 0) {
            return false;
        }
    }
    // A plain open of a FIFO for reading blocks until a writer comes, so reading this one could
    // hang the viewer and not just show something.
    return mkfifo((folder + "/fifo").toLocal8Bit().constData(), 0600) == 0;
}

// Makes the folder that was current when it was made current again.
struct KeptFolder {
    // The path is taken when the object is made, so it has to be made before the current folder is
    // changed.
    QString path = QDir::currentPath();
    ~KeptFolder() { QDir::setCurrent(path); }
};

// Lays out and draws the html as the preview does, which is when pictures are asked for.
void Render(PreviewBrowser& browser, const QString& html)
{
    browser.setHtml(html);
    // A fixed width makes the document lay itself out, though the browser is never shown as a
    // window.
    browser.document()->setTextWidth(400);
    // The pixels are never looked at; drawing matters only for the pictures it makes the document
    // ask for.
    QImage canvas(400, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    browser.document()->drawContents(&painter);
}

} // namespace

// Qt Test runs each private slot as a test, once for every row that the slot of the same name
// ending in _data adds.
class PreviewBrowserTest : public QObject {
    Q_OBJECT

private slots:
    void answersEveryResourceItself_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loads");
        QTest::newRow("cid") << "cid:pic@x" << true;
        // A well-formed cid: address whose id no part of the message bears.
        QTest::newRow("cid missing") << "cid:other@x" << false;
        QTest::newRow("http") << "http://example.org/pixel.png" << false;
        QTest::newRow("https") << "https://example.org/pixel.png" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("relative") << "pixel.png" << false;
    }

    // With a value that is not null, else Qt's document reads the name as a file itself.
    void answersEveryResourceItself()
    {
        QFETCH(QString, url);
        QFETCH(bool, loads);
        // Made before the browser, which is given a pointer to it, and so destroyed after it.
        PreviewedMessage message(PictureMessage(), "WINDOWS-1252");
        PreviewBrowser browser;
        browser.SetMessage(&message);
        QVariant image = browser.loadResource(QTextDocument::ImageResource, QUrl(url));
        QVERIFY(!image.isNull());
        // A QVariant that holds no picture would give a QPixmap of 0 by 0, so 1 by 1 proves that a
        // blank picture was handed back on purpose.
        QCOMPARE(image.value<QPixmap>().size(), loads ? QSize(4, 3) : QSize(1, 1));
        QVariant sheet = browser.loadResource(QTextDocument::StyleSheetResource, QUrl(url));
        QVERIFY(!sheet.isNull());
        // The expected text does not depend on the row: even the cid: address that loads as a
        // picture gives an empty style sheet.
        QCOMPARE(sheet.toString(), QString());
        // Stands for the kinds of resource that are neither picture nor style sheet.
        QVariant other = browser.loadResource(QTextDocument::UserResource, QUrl(url));
        QVERIFY(!other.isNull());
        QCOMPARE(other.toByteArray(), QByteArray());
    }

    // Sixty names of one part, and a part of the same bytes: one picture, decoded once.
    void decodesAPictureOnce()
    {
        std::string twice = PictureMessage();
        // From the picture part to the end of the message, closing "--b--" included.
        std::string second = twice.substr(twice.find("--b\r\nContent-Type: image/png"));
        // The 7 is the length of "<pic@x>"; the bytes of the picture stay the same.
        second.replace(second.find("<pic@x>"), 7, "<same@x>");
        // The closing "--b--" gives way to the second picture part, cut before its own closing
        // line, and a new closing line. Base64 has no hyphen, so the search cannot hit the picture
        // data.
        twice.replace(twice.rfind("--b--"), 5, second.substr(0, second.rfind("--b--")) + "--b--");
        PreviewedMessage message(twice, "WINDOWS-1252");
        PreviewBrowser browser;
        browser.SetMessage(&message);
        QPixmap first = browser.loadResource(QTextDocument::ImageResource, QUrl("cid:pic@x")).value<QPixmap>();
        QCOMPARE(first.size(), QSize(4, 3));
        QString html;
        for (int i = 0; i < 60; ++i) {
            // Even numbers make a query and odd ones a fragment, as in cid:pic@x?0 and
            // cid:pic@x#1. The addresses all differ, yet must lead to the same part.
            QString url = QString("cid:pic@x%1%2").arg(i % 2 == 0 ? "?" : "#").arg(i);
            QPixmap again = browser.loadResource(QTextDocument::ImageResource, QUrl(url)).value<QPixmap>();
            // Copies of a QPixmap share their cache key, while a picture decoded anew would have
            // another.
            QCOMPARE(again.cacheKey(), first.cacheKey());
            html += QString("<img src=\"%1\">").arg(url);
        }
        QPixmap same = browser.loadResource(QTextDocument::ImageResource, QUrl("cid:same@x")).value<QPixmap>();
        QCOMPARE(same.cacheKey(), first.cacheKey());
        Render(browser, html);
        // One for pic@x and one for same@x: the count goes by parts taken out of base64, so parts
        // of equal bytes count apart although they share a pixmap. The sixty names and the drawing
        // add nothing.
        QCOMPARE(message.PicturesDecoded(), size_t { 2 });
    }

    // Each picture within what the budget has left: a small picture may claim to be huge.
    void leavesPicturesPastTheBudgetBlank()
    {
        std::string mail = "Content-Type: multipart/related; boundary=b\r\n\r\n";
        // Different colours give different bytes, else the three parts would pass for one picture
        // and use the budget once.
        const QColor colours[] = { Qt::red, Qt::green, Qt::blue };
        for (int i = 0; i < 3; ++i) {
            QImage picture(100, 100, QImage::Format_ARGB32);
            picture.fill(colours[i]);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            mail += "--b\r\nContent-Type: image/png\r\nContent-ID: <" + std::to_string(i)
                + ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" + png.toBase64().toStdString() + "\r\n";
        }
        PreviewedMessage message(mail + "--b--\r\n", "WINDOWS-1252");
        // At four bytes a pixel a picture takes 100 * 100 * 4 = 40,000 bytes, so a budget of
        // 80,000 holds exactly two.
        PreviewBrowser browser(nullptr, 2 * 100 * 100 * 4);
        browser.SetMessage(&message);
        auto size = [&](const char* url) {
            return browser.loadResource(QTextDocument::ImageResource, QUrl(url)).value<QPixmap>().size();
        };
        QCOMPARE(size("cid:0"), QSize(100, 100));
        QCOMPARE(size("cid:1"), QSize(100, 100));
        // The first two have used up all 80,000 bytes, so the third gets the blank picture.
        QCOMPARE(size("cid:2"), QSize(1, 1));
        QCOMPARE(size("cid:0"), QSize(100, 100)); // what was decoded stays
        browser.SetMessage(&message); // shown again: a budget of its own
        QCOMPARE(size("cid:2"), QSize(100, 100));
    }

    // %1 is the folder of the bait, which is also the current folder.
    void readsNoFileThatTheHtmlNames_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("absolute path") << "<p>x<img src=\"%1/abs.png\"></p>";
        QTest::newRow("file URL") << "<p>x<img src=\"file://%1/url.png\"></p>";
        QTest::newRow("relative to the current folder") << "<p>x<img src=\"rel.png\"></p>";
        QTest::newRow("cid of no part") << "<p>x<img src=\"cid:none.png\"></p>";
        QTest::newRow("CSS url()") << "<p style=\"background-image: url(%1/css.png)\">x</p>";
        QTest::newRow("table background") << "<table background=\"%1/table.png\"><tr><td>x</td></tr></table>";
        QTest::newRow("stylesheet link")
            << "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"file://%1/sheet.css\"></head>"
               "<body><p>x</p></body></html>";
        QTest::newRow("CSS @import") << "<html><head><style>@import url(%1/import.css);</style></head><p>x</p></html>";
        QTest::newRow("FIFO") << "<p>x<img src=\"%1/fifo\"></p>";
    }

    void readsNoFileThatTheHtmlNames()
    {
        QFETCH(QString, html);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The bait is laid before the watch begins, so the test's own writing is not taken for the
        // browser's reading.
        QVERIFY(LayBait(folder.path()));
        // Declared after the temporary folder and so destroyed before it: the current folder is
        // put back before the temporary one is removed.
        const KeptFolder kept;
        QVERIFY(QDir::setCurrent(folder.path()));
        PreviewedMessage message(PictureMessage(), "WINDOWS-1252");
        PreviewBrowser browser;
        browser.SetMessage(&message);
        QStringList opened;
        {
            OpenWatch watch(folder.path(), "fifo");
            // Without a working watch an empty list of opened files would prove nothing.
            QVERIFY(watch.Ready());
            // Replaces the mark wherever it stands and leaves rows without one as they are, where
            // QString::arg would warn of a missing mark.
            Render(browser, QString(html).replace("%1", folder.path()));
            opened = watch.Finish();
        }
        QVERIFY2(opened.isEmpty(), qPrintable("opened: " + opened.join(", ")));
    }

    void clicksOpenOnlyWebAndMailAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("http") << "http://example.org/" << true;
        // QUrl turns the scheme into lower case, so an address in capitals has to be allowed as
        // well.
        QTest::newRow("https") << "HTTPS://example.org/" << true;
        QTest::newRow("mailto") << "mailto:ann@example.org" << true;
        QTest::newRow("file") << "file:///home" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("smb") << "smb://server/share" << false;
        // Has no scheme at all, which must count as refused.
        QTest::newRow("relative") << "page.html" << false;
    }

    void clicksOpenOnlyWebAndMailAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        // Only the verdict is asked for, so no row starts a program on the machine that runs the
        // test.
        QCOMPARE(PreviewBrowser::MayOpen(QUrl(url)), opens);
    }
};

// Pixmaps and widgets need the application object that this main makes before the tests run. The
// moc file comes last because the class with Q_OBJECT is declared in a source file.
QTEST_MAIN(PreviewBrowserTest)
#include "test_preview_browser.moc"
