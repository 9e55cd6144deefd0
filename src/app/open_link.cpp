/*
 * Opens a target as a URL, with QUrl's tolerant parsing correcting small slips.
 */
#include "app/open_link.h"

#include <QDesktopServices>
#include <QUrl>

namespace vantrel {

void OpenLink(const QString& target)
{
    QDesktopServices::openUrl(QUrl(target, QUrl::TolerantMode));
}

} // namespace vantrel
