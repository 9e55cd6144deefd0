#include "viewer_qt/preview_browser.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QImage>
#include <QImageReader>

namespace vantrel {

PreviewBrowser::PreviewBrowser(QWidget* parent, qint64 pictureBudget)
    : QTextBrowser(parent)
    , pictureBudget_(pictureBudget)
    , blank_(1, 1)
{
    blank_.fill(Qt::transparent);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (MayOpen(url)) {
            QDesktopServices::openUrl(url);
        }
    });
}

void PreviewBrowser::SetMessage(const PreviewedMessage* message)
{
    message_ = message;
    pictures_.clear();
    pictureBytes_ = 0;
}

bool PreviewBrowser::MayOpen(const QUrl& url)
{
    QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https" || scheme == "mailto");
}

// Never a null QVariant: Qt's document then reads the name as a file itself. An image is never
// an empty pixmap either: Qt's image handler then loads the name as a file on its own.
QVariant PreviewBrowser::loadResource(int type, const QUrl& name)
{
    switch (type) {
    case QTextDocument::ImageResource:
        return Picture(name);
    case QTextDocument::StyleSheetResource:
        return QString();
    default:
        return QByteArray();
    }
}

QPixmap PreviewBrowser::Picture(const QUrl& name)
{
    if (message_ == nullptr || name.scheme().compare(QLatin1String("cid"), Qt::CaseInsensitive) != 0) {
        return blank_;
    }
    std::optional<PictureBytes> picture = message_->PictureById(name.path().toStdString());
    if (!picture) {
        return blank_;
    }
    auto known = pictures_.find(picture->key);
    if (known == pictures_.end()) {
        known = pictures_.emplace(picture->key, Decode(*picture->bytes)).first;
    }
    return known->second;
}

// Within what is left of the budget: a small picture may claim to be huge.
QPixmap PreviewBrowser::Decode(const std::string& bytes)
{
    QByteArray encoded = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const qint64 left = pictureBudget_ - pictureBytes_;
    const QSize size = reader.size();
    if (left <= 0 || (size.isValid() && qint64 { size.width() } * size.height() * 4 > left)) {
        return blank_;
    }
    reader.setAllocationLimit(static_cast<int>(std::max<qint64>(1, left >> 20)));
    QImage image = reader.read();
    if (image.isNull() || image.sizeInBytes() > left) {
        return blank_;
    }
    pictureBytes_ += image.sizeInBytes();
    return QPixmap::fromImage(std::move(image));
}

} // namespace vantrel
