/*
 * Shows one message with its heading, notes, body, source and attachments, and saves attachments
 * or opens an attached message in a dialog with a pane of its own. Show takes over the message and
 * fills everything through ShowBody and ShowAttachments; choosing another charset rebuilds the
 * message and repeats only ShowBody. The pane owns the message, while the browser only borrows a
 * pointer to it. That pointer therefore has to be cleared before message_ is replaced, and
 * ShowBody sets it again.
 */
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
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vantrel {
namespace {

    constexpr int kHeadingLines = 8; // shown at once; the heading scrolls beyond them

    // The charsets offered for 8-bit text that declares none; the first is the header reader's own.
    constexpr const char* kCharsets[] = { "Windows-1252", "ISO-8859-1", "ISO-8859-2", "ISO-8859-15", "Windows-1250",
        "Windows-1251", "KOI8-R", "UTF-8", "Shift_JIS", "GB2312", "Big5", "EUC-KR" };

    QString HeadingText(const PreviewedMessage& message)
    {
        const MessageHeading& heading = message.Heading();
        QStringList lines;
        auto add = [&](const char* label, const std::string& value) {
            // A field without a value leaves out its line, label included.
            if (!value.empty()) {
                lines << QString::fromLatin1(label) + QString::fromStdString(value);
            }
        };
        add("From: ", heading.from);
        add("To: ", heading.to);
        add("Cc: ", heading.cc);
        // Without a parsed date, the heading's own date text is shown as it stands.
        add("Date: ", heading.date ? LocalDateText(heading.date) : heading.dateText);
        add("Subject: ", heading.subject);
        return lines.join('\n');
    }

    // Sets the name that screen readers announce and returns the widget, so that it can be used
    // inside the initializer list.
    template <typename Widget> Widget* Named(Widget* widget, const char* name)
    {
        widget->setAccessibleName(QString::fromLatin1(name));
        return widget;
    }

} // namespace

PreviewPane::PreviewPane(QWidget* parent)
    : QWidget(parent)
    , headingArea_(new QScrollArea)
    , heading_(Named(new QLabel, "Heading"))
    , note_label_(Named(new QLabel, "Note"))
    , charsetRow_(new QWidget)
    , charset_(Named(new QComboBox, "Charset"))
    , tabs_(new QTabWidget)
    , body_(Named(new PreviewBrowser, "Message"))
    , pageRow_(new QWidget)
    , pageLabel_(Named(new QLabel, "Source page"))
    , previousPage_(new QPushButton(tr("&Previous page")))
    , nextPage_(new QPushButton(tr("&Next page")))
    , source_(Named(new QPlainTextEdit, "Source"))
    , attachments_(Named(new QListWidget, "Attachments"))
    , save_(new QPushButton(tr("&Save attachment...")))
    , saveAll_(new QPushButton(tr("Save &all...")))
    , open_(new QPushButton(tr("Open &message")))
{
    // A label otherwise guesses whether its text is rich text, and a subject containing tags would
    // be rendered instead of shown literally.
    heading_->setTextFormat(Qt::PlainText);
    heading_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    heading_->setWordWrap(true);
    heading_->setContentsMargins(6, 4, 6, 4);
    note_label_->setContentsMargins(6, 0, 6, 4);
    note_label_->setTextFormat(Qt::PlainText);
    note_label_->setWordWrap(true);
    // A word longer than the pane (a subject without spaces, a file name) would widen the window.
    for (QLabel* label : { heading_, note_label_ }) {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // Filled before currentTextChanged is connected, because the first item added becomes the
    // current one and would call ReadAgainIn.
    for (const char* charset : kCharsets) {
        charset_->addItem(QString::fromLatin1(charset));
    }
    tabs_->addTab(body_, tr("Message"));
    tabs_->addTab(SourcePage(), tr("Source"));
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
    layout->addWidget(HeadingArea());
    layout->addWidget(note_label_);
    layout->addWidget(charsetRow_);
    layout->addWidget(tabs_, 1);
    layout->addWidget(attachments_);
    layout->addLayout(buttons);
    connect(charset_, &QComboBox::currentTextChanged, this, &PreviewPane::ReadAgainIn);
    // Without the test, 0 minus 1 would wrap to a huge number, which ShowSource would cut down to
    // the last page.
    connect(previousPage_, &QPushButton::clicked, this, [this] { ShowSource(page_ > 0 ? page_ - 1 : 0); });
    // ShowSource keeps a number past the end on the last page.
    connect(nextPage_, &QPushButton::clicked, this, [this] { ShowSource(page_ + 1); });
    connect(save_, &QPushButton::clicked, this, &PreviewPane::SaveAttachment);
    connect(saveAll_, &QPushButton::clicked, this, &PreviewPane::SaveAllAttachments);
    connect(open_, &QPushButton::clicked, this, &PreviewPane::OpenAttachedMessage);
    // The row is -1 when nothing is current. Only an attachment that is itself a message enables
    // the button.
    connect(attachments_, &QListWidget::currentRowChanged, this, [this](int row) {
        open_->setEnabled(message_ && row >= 0 && message_->Attachments()[static_cast<size_t>(row)].message);
    });
    // Activating an entry does what its kind allows: the button's state, kept by the handler
    // above, tells an attached message from a file to save.
    connect(attachments_, &QListWidget::itemActivated, this,
        [this] { open_->isEnabled() ? OpenAttachedMessage() : SaveAttachment(); });
    // Starts in the state without a message, which hides the note, the charset row, the page row
    // and the attachment controls.
    Show(nullptr, {});
}

PreviewPane::~PreviewPane() = default;

// At most a few lines high, and scrolled beyond them: five fields of a thousand characters
// each would leave no room for the message.
QWidget* PreviewPane::HeadingArea()
{
    headingArea_->setWidget(heading_);
    headingArea_->setWidgetResizable(true);
    headingArea_->setFrameShape(QFrame::NoFrame);
    headingArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    headingArea_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    headingArea_->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns the label's background filling on.
    heading_->setAutoFillBackground(false);
    return headingArea_;
}

// As high as the heading's lines at the pane's width, up to kHeadingLines.
void PreviewPane::FitHeading()
{
    // With a line spacing of 16 pixels and margins of 4 above and below, the most is 8 * 16 + 8 =
    // 136.
    const int most = fontMetrics().lineSpacing() * kHeadingLines + heading_->contentsMargins().top()
        + heading_->contentsMargins().bottom();
    // An empty heading takes no room at all, not even its margins.
    const int wanted = heading_->text().isEmpty() ? 0 : heading_->heightForWidth(width());
    headingArea_->setFixedHeight(std::min(wanted, most));
}

void PreviewPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width decides where the heading wraps, and so how high it must be.
    FitHeading();
}

// Builds the source tab around the page row and the text; the tab widget that receives the
// returned page becomes its owner.
QWidget* PreviewPane::SourcePage()
{
    source_->setReadOnly(true);
    source_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* row = new QHBoxLayout(pageRow_);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(pageLabel_);
    row->addStretch();
    row->addWidget(previousPage_);
    row->addWidget(nextPage_);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pageRow_);
    layout->addWidget(source_, 1);
    return page;
}

// Show does not reset the box, so a choice stays in force from one message to the next, even while
// its row is hidden.
QString PreviewPane::FallbackCharset() const
{
    return charset_->currentText();
}

// A null message empties the pane. The note is kept apart from its label, because ShowBody
// composes the label's text anew each time.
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
    // The caller's note comes first, then the remark on remote pictures, then the one on limits,
    // each on its own line without a leading blank one.
    QString note = note_;
    if (message_ && message_->AsksForRemoteContent()) {
        note += QString(note.isEmpty() ? "" : "\n")
            + tr("This message asks for pictures from the internet; they are not loaded.");
    }
    if (message_ && message_->ReachedLimits()) {
        note += QString(note.isEmpty() ? "" : "\n") + QString::fromStdString(LimitsNote());
    }
    note_label_->setText(note);
    note_label_->setVisible(!note.isEmpty());
    bool charsetMatters = message_ && message_->CharsetMatters();
    charsetRow_->setVisible(charsetMatters);
    heading_->setText(message_ ? HeadingText(*message_) : QString());
    FitHeading();
    // Set before the HTML, since the document asks the browser for its pictures by their names and
    // would get blanks without the message.
    body_->SetMessage(message_.get());
    // HTML is preferred when there is some. Otherwise the text goes in as plain text, so that
    // markup characters in it are shown and not interpreted.
    if (message_ && !message_->Html().empty()) {
        body_->setHtml(QString::fromStdString(message_->Html()));
    } else {
        body_->setPlainText(message_ ? QString::fromStdString(message_->Text()) : QString());
    }
    body_->moveCursor(QTextCursor::Start);
    ShowSource(0);
}

// A page at a time: a text edit holding a whole large message takes many times its size.
void PreviewPane::ShowSource(size_t page)
{
    // No message counts as one empty page. The count must be at least 1, or count - 1 below would
    // wrap round.
    size_t count = message_ ? message_->SourcePageCount() : 1;
    page_ = std::min(page, count - 1);
    std::string_view source = message_ ? message_->SourcePage(page_) : std::string_view();
    // Latin-1 turns each byte into exactly one character, so source in an unknown or broken
    // encoding still shows byte for byte.
    source_->setPlainText(QString::fromLatin1(source.data(), static_cast<qsizetype>(source.size())));
    pageRow_->setVisible(count > 1);
    if (count > 1) {
        pageLabel_->setText(QString::fromStdString(SourcePageText(page_, count, message_->Source().size())));
        previousPage_->setEnabled(page_ > 0);
        nextPage_->setEnabled(page_ + 1 < count);
    }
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
    // Disabled before the first row is selected: that selection runs the currentRowChanged
    // handler, which enables the button if the first attachment is a message. The other order
    // would undo it.
    open_->setEnabled(false);
    if (any) {
        attachments_->setCurrentRow(0);
    }
}

void PreviewPane::ReadAgainIn(const QString& charset)
{
    if (message_) {
        // Copied out because the new message is built from it while the old one still exists. The
        // attachment list is not refilled, so its current row stays.
        std::string source = message_->Source();
        body_->SetMessage(nullptr);
        message_ = std::make_unique<PreviewedMessage>(std::move(source), charset.toStdString());
        ShowBody();
    }
}

// Returns an empty string when the dialog is cancelled; both save functions then stop without a
// message.
QString PreviewPane::AskFolder(const QString& title)
{
    return QFileDialog::getExistingDirectory(
        this, title, {}, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

// Changes only the label and leaves note_ alone, so the report lasts until the next ShowBody puts
// the notes back.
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
    // List rows are added in the order of Attachments(), so the row serves as the index for the
    // file names and the bytes too.
    auto i = static_cast<size_t>(row);
    FileError error = FileError::None;
    std::string name = SaveNewFile(PlatformFiles(), folder.toStdString(), message_->AttachmentFileNames()[i],
        message_->AttachmentBytes(i), &error);
    // The name reported is the one SaveNewFile returned, and an empty one means failure. Name and
    // folder go into a single arg call: with chained calls, a "%2" inside the file name would be
    // replaced as well.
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
        // Starts afresh for each file. One failure does not end the loop; it is collected with its
        // reason and told at the end.
        FileError error = FileError::None;
        if (!SaveNewFile(PlatformFiles(), folder.toStdString(), names[i], message_->AttachmentBytes(i), &error)
                 .empty()) {
            ++saved;
        } else {
            failed << QString::fromStdString(names[i] + ": " + FileErrorText(error));
        }
    }
    // Gives, for instance, "Saved 2 attachments in FOLDER; not saved: a.txt: REASON". The folder
    // is appended rather than passed to arg, so percent signs in it stay as they are.
    QString told = QString("Saved %1").arg(saved)
        + QString::fromLatin1(Agreeing(saved, " attachment in ", " attachments in ")) + folder;
    Tell(failed.isEmpty() ? told : told + "; not saved: " + failed.join("; "));
}

void PreviewPane::OpenAttachedMessage()
{
    int row = attachments_->currentRow();
    // The row is checked here as well, because the index and the bytes read below depend on it,
    // whatever state the button is in.
    if (!message_ || row < 0 || !message_->Attachments()[static_cast<size_t>(row)].message) {
        return;
    }
    auto attached = std::make_unique<PreviewedMessage>(
        message_->AttachmentBytes(static_cast<size_t>(row)), FallbackCharset().toStdString());
    auto* dialog = new QDialog(window());
    // The dialog is shown without waiting for it, so several can be open at once; this attribute
    // frees each one, with its pane and message, when it is closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The subject is read here because the message moves into the new pane below. Without a
    // subject, the title is the viewer's bare name.
    dialog->setWindowTitle(QString::fromStdString(ViewerTitle(attached->Heading().subject)));
    auto* pane = new PreviewPane(dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(pane);
    pane->Show(std::move(attached), {});
    dialog->resize(700, 600);
    dialog->show();
}

} // namespace vantrel
