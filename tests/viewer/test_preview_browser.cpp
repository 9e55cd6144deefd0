// The preview's HTML never reaches outside the message: only its own cid: pictures load, and a
// click hands only web and mail addresses to the system.
#include "viewer_qt/preview_browser.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace vantrel;

namespace {

std::string PictureMessage()
{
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

} // namespace

class PreviewBrowserTest : public QObject {
    Q_OBJECT

private slots:
    void loadsOnlyTheMessagesOwnPictures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loads");
        QTest::newRow("cid") << "cid:pic@x" << true;
        QTest::newRow("cid missing") << "cid:other@x" << false;
        QTest::newRow("http") << "http://example.org/pixel.png" << false;
        QTest::newRow("https") << "https://example.org/pixel.png" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("relative") << "pixel.png" << false;
    }

    void loadsOnlyTheMessagesOwnPictures()
    {
        QFETCH(QString, url);
        QFETCH(bool, loads);
        PreviewedMessage message(PictureMessage(), "WINDOWS-1252");
        PreviewBrowser browser;
        browser.SetMessage(&message);
        QVariant image = browser.loadResource(QTextDocument::ImageResource, QUrl(url));
        QCOMPARE(image.isValid(), loads);
        if (loads) {
            QCOMPARE(image.value<QImage>().size(), QSize(4, 3));
        }
        QVERIFY(!browser.loadResource(QTextDocument::StyleSheetResource, QUrl(url)).isValid());
    }

    void clicksOpenOnlyWebAndMailAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("http") << "http://example.org/" << true;
        QTest::newRow("https") << "HTTPS://example.org/" << true;
        QTest::newRow("mailto") << "mailto:ann@example.org" << true;
        QTest::newRow("file") << "file:///home" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("smb") << "smb://server/share" << false;
        QTest::newRow("relative") << "page.html" << false;
    }

    void clicksOpenOnlyWebAndMailAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        QCOMPARE(PreviewBrowser::MayOpen(QUrl(url)), opens);
    }
};

QTEST_MAIN(PreviewBrowserTest)
#include "test_preview_browser.moc"
