#pragma once

#include "viewer/previewed_message.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace vantrel {

class PreviewBrowser;

// One message as the reader sees it: the heading, a note when something is amiss, the body
// (as the sender wrote it, or its bytes as stored) and its attachments to save or open.
class PreviewPane final : public QWidget {
public:
    explicit PreviewPane(QWidget* parent = nullptr);
    ~PreviewPane() override;

    // Shows `message` (null: nothing) under `note`.
    void Show(std::unique_ptr<PreviewedMessage> message, const QString& note);
    const PreviewedMessage* Message() const { return message_.get(); }
    // The charset that text without a declared one is read in.
    QString FallbackCharset() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* HeadingArea();
    void FitHeading();
    QWidget* SourcePage();
    void ShowBody();
    void ShowSource(size_t page);
    void ShowAttachments();
    void ReadAgainIn(const QString& charset);
    void SaveAttachment();
    void SaveAllAttachments();
    void OpenAttachedMessage();
    QString AskFolder(const QString& title);
    void Tell(const QString& text);

    std::unique_ptr<PreviewedMessage> message_;
    QString note_;
    QScrollArea* headingArea_;
    QLabel* heading_;
    QLabel* note_label_;
    QWidget* charsetRow_;
    QComboBox* charset_;
    QTabWidget* tabs_;
    PreviewBrowser* body_;
    QWidget* pageRow_;
    QLabel* pageLabel_;
    QPushButton* previousPage_;
    QPushButton* nextPage_;
    QPlainTextEdit* source_;
    size_t page_ = 0;
    QListWidget* attachments_;
    QPushButton* save_;
    QPushButton* saveAll_;
    QPushButton* open_;
};

} // namespace vantrel
