#pragma once

#include "viewer/previewed_message.h"

#include <QPixmap>
#include <QTextBrowser>

#include <unordered_map>

namespace vantrel {

// Shows a message's HTML with nothing from outside the message: only its own cid: pictures
// load, no file and no remote address is ever fetched, and Qt's rich text runs no script.
// A link click hands only http, https and mailto addresses to the system.
class PreviewBrowser final : public QTextBrowser {
public:
    // What one message's pictures may take once decoded, in all.
    static constexpr qint64 kPictureBudget = qint64 { 256 } << 20;

    explicit PreviewBrowser(QWidget* parent = nullptr, qint64 pictureBudget = kPictureBudget);

    // The message whose cid: pictures load; null shows none.
    void SetMessage(const PreviewedMessage* message);
    // Answers every resource itself, with an empty value for all but the message's own pictures.
    QVariant loadResource(int type, const QUrl& name) override;

    // True for the addresses a click may hand to the system.
    static bool MayOpen(const QUrl& url);

private:
    QPixmap Picture(const QUrl& name);
    QPixmap Decode(const std::string& bytes);

    const PreviewedMessage* message_ = nullptr;
    std::unordered_map<size_t, QPixmap> pictures_; // by the message's picture key
    qint64 pictureBudget_;
    qint64 pictureBytes_ = 0; // decoded for this message so far
    QPixmap blank_;
};

} // namespace vantrel
