#include "viewer_qt/preview_browser.h"

#include <QDesktopServices>
#include <QImage>

namespace vantrel {

PreviewBrowser::PreviewBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (MayOpen(url)) {
            QDesktopServices::openUrl(url);
        }
    });
}

bool PreviewBrowser::MayOpen(const QUrl& url)
{
    QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https" || scheme == "mailto");
}

QVariant PreviewBrowser::loadResource(int type, const QUrl& name)
{
    if (message_ == nullptr || name.scheme().compare(QLatin1String("cid"), Qt::CaseInsensitive) != 0
        || type != QTextDocument::ImageResource) {
        return {};
    }
    std::string contentType;
    std::string bytes;
    if (!message_->ContentById(name.path().toStdString(), &contentType, &bytes)) {
        return {};
    }
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
        return {};
    }
    return image;
}

} // namespace vantrel
