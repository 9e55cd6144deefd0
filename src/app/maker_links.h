#pragma once

#include <QString>

namespace vantrel {

// The caption without the characters of code 32 and below at either end; the inside stays.
QString TrimCaption(const QString& caption);

// What the web link opens: the start page below the address that the label shows.
QString WebLinkTarget(const QString& caption);

// What the e-mail link opens: a new message to the address that the label shows.
QString MailLinkTarget(const QString& caption);

// Hands the target to the desktop's own handler for its scheme; no shell is involved.
void OpenLink(const QString& target);

} // namespace vantrel
