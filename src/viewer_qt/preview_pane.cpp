#include "viewer_qt/preview_pane.h"

#include "front/run_texts.h"
#include "viewer/message_saving.h"
#include "viewer/viewer_texts.h"
#include "viewer_qt/preview_browser.h"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vantrel {
namespace {

    // The charsets offered for 8-bit text that declares none; the first is the header reader's own.
    constexpr const char* kCharsets[] = { "Windows-1252", "ISO-8859-1", "ISO-8859-2", "ISO-8859-15", "Windows-1250",
        "Windows-1251", "KOI8-R", "UTF-8", "Shift_JIS", "GB2312", "Big5", "EUC-KR" };

    QString HeadingText(const PreviewedMessage& message)
    {
        const MessageHeading& heading = message.Heading();
        QStringList lines;
        auto add = [&](const char* label, const std::string& value) {
            if (!value.empty()) {
                lines << QString::fromLatin1(label) + QString::fromStdString(value);
            }
        };
        add("From: ", heading.from);
        add("To: ", heading.to);
        add("Cc: ", heading.cc);
        add("Date: ", heading.date ? LocalDateText(heading.date) : heading.dateText);
        add("Subject: ", heading.subject);
        return lines.join('\n');
    }

    template <typename Widget> Widget* Named(Widget* widget, const char* name)
    {
        widget->setAccessibleName(QString::fromLatin1(name));
        return widget;
    }

} // namespace

PreviewPane::PreviewPane(QWidget* parent)
    : QWidget(parent)
    , heading_(Named(new QLabel, "Heading"))
    , note_label_(Named(new QLabel, "Note"))
    , charsetRow_(new QWidget)
    , charset_(Named(new QComboBox, "Charset"))
    , tabs_(new QTabWidget)
    , body_(Named(new PreviewBrowser, "Message"))
    , source_(Named(new QPlainTextEdit, "Source"))
    , attachments_(Named(new QListWidget, "Attachments"))
    , save_(new QPushButton(tr("&Save attachment...")))
    , saveAll_(new QPushButton(tr("Save &all...")))
    , open_(new QPushButton(tr("Open &message")))
{
    heading_->setTextFormat(Qt::PlainText);
    heading_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    heading_->setWordWrap(true);
    heading_->setContentsMargins(6, 4, 6, 4);
    note_label_->setContentsMargins(6, 0, 6, 4);
    note_label_->setTextFormat(Qt::PlainText);
    note_label_->setWordWrap(true);
    for (const char* charset : kCharsets) {
        charset_->addItem(QString::fromLatin1(charset));
    }
    source_->setReadOnly(true);
    source_->setLineWrapMode(QPlainTextEdit::NoWrap);
    tabs_->addTab(body_, tr("Message"));
    tabs_->addTab(source_, tr("Source"));
    attachments_->setMaximumHeight(90);
    auto* charsetRow = new QHBoxLayout(charsetRow_);
    charsetRow->setContentsMargins(6, 0, 6, 0);
    charsetRow->addWidget(new QLabel(tr("Text without a charset is read as:")));
    charsetRow->addWidget(charset_);
    charsetRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save_);
    buttons->addWidget(saveAll_);
    buttons->addWidget(open_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(heading_);
    layout->addWidget(note_label_);
    layout->addWidget(charsetRow_);
    layout->addWidget(tabs_, 1);
    layout->addWidget(attachments_);
    layout->addLayout(buttons);
    connect(charset_, &QComboBox::currentTextChanged, this, &PreviewPane::ReadAgainIn);
    connect(save_, &QPushButton::clicked, this, &PreviewPane::SaveAttachment);
    connect(saveAll_, &QPushButton::clicked, this, &PreviewPane::SaveAllAttachments);
    connect(open_, &QPushButton::clicked, this, &PreviewPane::OpenAttachedMessage);
    connect(attachments_, &QListWidget::currentRowChanged, this, [this](int row) {
        open_->setEnabled(message_ && row >= 0 && message_->Attachments()[static_cast<size_t>(row)].message);
    });
    connect(attachments_, &QListWidget::itemActivated, this,
        [this] { open_->isEnabled() ? OpenAttachedMessage() : SaveAttachment(); });
    Show(nullptr, {});
}

PreviewPane::~PreviewPane() = default;

QString PreviewPane::FallbackCharset() const
{
    return charset_->currentText();
}

void PreviewPane::Show(std::unique_ptr<PreviewedMessage> message, const QString& note)
{
    body_->SetMessage(nullptr);
    message_ = std::move(message);
    note_ = note;
    ShowBody();
    ShowAttachments();
}

void PreviewPane::ShowBody()
{
    QString note = note_;
    if (message_ && message_->AsksForRemoteContent()) {
        note += QString(note.isEmpty() ? "" : "\n")
            + tr("This message asks for pictures from the internet; they are not loaded.");
    }
    note_label_->setText(note);
    note_label_->setVisible(!note.isEmpty());
    bool charsetMatters = message_ && message_->CharsetMatters();
    charsetRow_->setVisible(charsetMatters);
    heading_->setText(message_ ? HeadingText(*message_) : QString());
    body_->SetMessage(message_.get());
    if (message_ && !message_->Html().empty()) {
        body_->setHtml(QString::fromStdString(message_->Html()));
    } else {
        body_->setPlainText(message_ ? QString::fromStdString(message_->Text()) : QString());
    }
    body_->moveCursor(QTextCursor::Start);
    const std::string empty;
    const std::string& source = message_ ? message_->Source() : empty;
    source_->setPlainText(QString::fromLatin1(source.data(), static_cast<qsizetype>(source.size())));
}

void PreviewPane::ShowAttachments()
{
    attachments_->clear();
    if (message_) {
        for (const AttachmentEntry& entry : message_->Attachments()) {
            attachments_->addItem(
                QString::fromStdString(entry.name + " (" + entry.type + ", " + SizeText(entry.size) + ")"));
        }
    }
    bool any = attachments_->count() > 0;
    attachments_->setVisible(any);
    save_->setVisible(any);
    saveAll_->setVisible(any);
    open_->setVisible(any);
    open_->setEnabled(false);
    if (any) {
        attachments_->setCurrentRow(0);
    }
}

void PreviewPane::ReadAgainIn(const QString& charset)
{
    if (message_) {
        std::string source = message_->Source();
        body_->SetMessage(nullptr);
        message_ = std::make_unique<PreviewedMessage>(std::move(source), charset.toStdString());
        ShowBody();
    }
}

QString PreviewPane::AskFolder(const QString& title)
{
    return QFileDialog::getExistingDirectory(
        this, title, {}, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

void PreviewPane::Tell(const QString& text)
{
    note_label_->setText(text);
    note_label_->setVisible(true);
}

void PreviewPane::SaveAttachment()
{
    int row = attachments_->currentRow();
    if (!message_ || row < 0) {
        return;
    }
    QString folder = AskFolder(tr("Save the attachment into"));
    if (folder.isEmpty()) {
        return;
    }
    auto i = static_cast<size_t>(row);
    FileError error = FileError::None;
    std::string name = SaveNewFile(PlatformFiles(), folder.toStdString(), message_->AttachmentFileNames()[i],
        message_->AttachmentBytes(i), &error);
    Tell(name.empty() ? tr("The attachment could not be saved: %1").arg(QString::fromStdString(FileErrorText(error)))
                      : tr("Saved %1 in %2").arg(QString::fromStdString(name), folder));
}

void PreviewPane::SaveAllAttachments()
{
    if (!message_) {
        return;
    }
    QString folder = AskFolder(tr("Save all attachments into"));
    if (folder.isEmpty()) {
        return;
    }
    std::vector<std::string> names = message_->AttachmentFileNames();
    int saved = 0;
    QStringList failed;
    for (size_t i = 0; i < names.size(); ++i) {
        FileError error = FileError::None;
        if (!SaveNewFile(PlatformFiles(), folder.toStdString(), names[i], message_->AttachmentBytes(i), &error)
                 .empty()) {
            ++saved;
        } else {
            failed << QString::fromStdString(names[i] + ": " + FileErrorText(error));
        }
    }
    Tell(failed.isEmpty() ? tr("Saved %1 attachments in %2").arg(saved).arg(folder)
                          : tr("Saved %1 attachments in %2; not saved: %3").arg(saved).arg(folder, failed.join("; ")));
}

void PreviewPane::OpenAttachedMessage()
{
    int row = attachments_->currentRow();
    if (!message_ || row < 0 || !message_->Attachments()[static_cast<size_t>(row)].message) {
        return;
    }
    auto attached = std::make_unique<PreviewedMessage>(
        message_->AttachmentBytes(static_cast<size_t>(row)), FallbackCharset().toStdString());
    auto* dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString::fromStdString(ViewerTitle(attached->Heading().subject)));
    auto* pane = new PreviewPane(dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(pane);
    pane->Show(std::move(attached), {});
    dialog->resize(700, 600);
    dialog->show();
}

} // namespace vantrel
