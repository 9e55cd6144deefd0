#pragma once

#include "viewer/previewed_message.h"

#include <QTextBrowser>

namespace vantrel {

// Shows a message's HTML with nothing from outside the message: only its own cid: pictures
// load, no file and no remote address is ever fetched, and Qt's rich text runs no script.
// A link click hands only http, https and mailto addresses to the system.
class PreviewBrowser final : public QTextBrowser {
public:
    explicit PreviewBrowser(QWidget* parent = nullptr);

    // The message whose cid: pictures load; null shows none.
    void SetMessage(const PreviewedMessage* message) { message_ = message; }
    QVariant loadResource(int type, const QUrl& name) override;

    // True for the addresses a click may hand to the system.
    static bool MayOpen(const QUrl& url);

private:
    const PreviewedMessage* message_ = nullptr;
};

} // namespace vantrel
