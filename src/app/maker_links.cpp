/*
 * Turns the captions of the link labels into targets and opens them: " host " becomes
 * "host/index.html" or "mailto:host".
 */
#include "app/maker_links.h"

#include <QDesktopServices>
#include <QUrl>

namespace vantrel {

QString TrimCaption(const QString& caption)
{
    qsizetype first = 0;
    qsizetype end = caption.size();
    while (first < end && caption[first].unicode() <= 32) {
        ++first;
    }
    // For blanks alone, first has already reached end, so this loop does nothing and mid(first, 0)
    // yields an empty string.
    while (end > first && caption[end - 1].unicode() <= 32) {
        --end;
    }
    return caption.mid(first, end - first);
}

QString WebLinkTarget(const QString& caption)
{
    return TrimCaption(caption) + QStringLiteral("/index.html");
}

QString MailLinkTarget(const QString& caption)
{
    return QStringLiteral("mailto:") + TrimCaption(caption);
}

void OpenLink(const QString& target)
{
    QDesktopServices::openUrl(QUrl(target, QUrl::TolerantMode));
}

} // namespace vantrel
