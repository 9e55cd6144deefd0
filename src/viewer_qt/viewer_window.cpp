/*
 * Draws the model in Qt widgets and turns the user's input into calls on it. A search, a chosen
 * row or a chosen mailbox goes to model_ first, and ShowChoice and its sisters then read the
 * result back; news from the model itself comes in through Wake and, after a short delay,
 * TakeUpdate. ShowChoice brings list, selection and preview in line: showingChoice_ keeps its own
 * selection changes from counting as input, and previewVersion_ spares the preview a rebuild when
 * nothing changed. BuildPanes has to run before Restore, which sets up the splitters and the
 * header.
 */
#include "viewer_qt/viewer_window.h"

#include "viewer/viewer_texts.h"
#include "viewer/window_fit.h"
#include "viewer_qt/message_table.h"
#include "viewer_qt/preview_pane.h"
#include "viewer_qt/save_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vantrel {
namespace {

    constexpr int kUpdateDelayMs = 50; // findings are taken in a few times a second, not one by one
    // One width for each column, by column index; FitScreen falls back on them too. A column added
    // without a width here would start at 0.
    constexpr int kColumnWidths[kColumnCount] = { 130, 200, 320, 70, 80, 28 };

    ScreenBox BoxOf(const QRect& rect)
    {
        // Width and height are passed on, not right() and bottom(), which QRect counts one short:
        // a QRect at 0 that is 1920 wide has right() 1919.
        return ScreenBox { rect.x(), rect.y(), rect.width(), rect.height() };
    }

} // namespace

// The table is built on model_, so model_ has to be declared before it in the class. The widgets
// made here without a parent get one when BuildPanes puts them into splitters, the layout and the
// status bar.
ViewerWindow::ViewerWindow(QWidget* parent)
    : QMainWindow(parent)
    , model_(PlatformFiles(), [this] { Wake(); })
    , table_(new MessageTable(model_, this))
    , across_(new QSplitter(Qt::Horizontal))
    , down_(new QSplitter(Qt::Vertical))
    , mailboxes_(new QListWidget)
    , search_(new QLineEdit)
    , list_(new QTableView)
    , preview_(new PreviewPane)
    , count_(new QLabel)
    , progress_(new QLabel)
{
    setAcceptDrops(true);
    BuildPanes();
    BuildMenus();
    setWindowTitle(QString::fromStdString(model_.Title()));
    Restore();
    ShowStatus();
}

// Defined here because the unique_ptr to QTemporaryDir needs the full type to delete it, and the
// header only declares that class. Deleting it also removes the folder with the messages written
// for the mail program.
ViewerWindow::~ViewerWindow() = default;

void ViewerWindow::BuildPanes()
{
    mailboxes_->setAccessibleName(tr("Mailboxes"));
    search_->setAccessibleName(tr("Search"));
    search_->setPlaceholderText(tr("Search from, to, subject, text and attachments (Ctrl+F)"));
    search_->setClearButtonEnabled(true);
    // The widget context limits Escape to the moments when the search field itself has the focus.
    // Clearing the field emits textChanged, so the full list comes back by the same path as any
    // other search.
    auto* clear = new QShortcut(QKeySequence(Qt::Key_Escape), search_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(clear, &QShortcut::activated, search_, &QLineEdit::clear);
    list_->setAccessibleName(tr("Messages"));
    // The model goes in before the columns are set up: without one the header has no sections to
    // size.
    list_->setModel(table_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSortingEnabled(true);
    // Section -1 means no column, so no header shows a sort arrow at this point.
    list_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    list_->horizontalHeader()->setStretchLastSection(false);
    // The spare width goes to column 2 instead of the last column, which is meant to stay narrow.
    list_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    list_->verticalHeader()->hide();
    list_->setShowGrid(false);
    list_->setWordWrap(false);
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    for (int i = 0; i < kColumnCount; ++i) {
        list_->setColumnWidth(i, kColumnWidths[i]);
    }
    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(search_);
    topLayout->addWidget(list_);
    down_->addWidget(top);
    down_->addWidget(preview_);
    // Pane 1 of each splitter takes the extra room when the window grows, so here the preview
    // gains height and the list keeps its own.
    down_->setStretchFactor(1, 1);
    across_->addWidget(mailboxes_);
    across_->addWidget(down_);
    across_->setStretchFactor(1, 1);
    // Hidden until ShowMailboxes finds that the model holds a store.
    mailboxes_->hide();
    setCentralWidget(across_);
    statusBar()->addWidget(count_, 1);
    statusBar()->addPermanentWidget(progress_);
    progress_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // a long text must not widen the window
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.Search(text.toStdString());
        ShowChoice();
        ShowStatus();
    });
    connect(mailboxes_, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list has no current item, which is no mailbox to select.
        if (row >= 0) {
            model_.SelectMailbox(row);
            ShowChoice();
            ShowStatus();
        }
    });
    // setModel gives the view a new selection model, so this connection must come after it and
    // would be lost if the model were set again.
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) { Choose(current); });
    connect(table_, &QAbstractItemModel::modelReset, this, [this] { ShowChoice(); }); // sorted
    connect(list_, &QTableView::activated, this, [this] { OpenInMailProgram(); });
}

void ViewerWindow::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open mailbox..."), QKeySequence::Open, this, [this] { OpenFile(); });
    file->addAction(tr("Open mail &store folder..."), this, [this] { OpenFolder(); });
    file->addAction(tr("&Save chosen messages..."), QKeySequence::Save, this, [this] { SaveMessages(ChosenIds()); });
    file->addAction(tr("Save &all shown..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this,
        [this] { SaveMessages(model_.ShownIds()); });
    file->addSeparator();
    // The update is taken at once instead of after the delay. A timer still running from Wake then
    // merely leads to one more TakeUpdate.
    file->addAction(tr("Sto&p reading"), this, [this] {
        model_.StopReading();
        TakeUpdate();
        ShowChoice();
    });
    file->addSeparator();
    file->addAction(tr("E&xit"), QKeySequence(Qt::ALT | Qt::Key_F4), this, [this] { close(); });
    QMenu* message = menuBar()->addMenu(tr("&Message"));
    message->addAction(tr("Open in &mail program"), this, [this] { OpenInMailProgram(); });
    message->addAction(tr("&Find..."), QKeySequence::Find, this, [this] {
        search_->setFocus();
        search_->selectAll();
    });
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&About Vantrel Viewer"), this, [this] { About(); });
}

// Gathers many notices into one update. The exchange lets only the first caller through until
// TakeUpdate clears the flag, so a hundred calls within the 50 ms cost one redraw. The atomic flag
// and the queued call allow calls from another thread; the timer is started inside the queued part
// because it needs the event loop of the window's thread.
void ViewerWindow::Wake()
{
    if (!wakePending_.exchange(true)) {
        QMetaObject::invokeMethod(
            this, [this] { QTimer::singleShot(kUpdateDelayMs, this, [this] { TakeUpdate(); }); }, Qt::QueuedConnection);
    }
}

void ViewerWindow::TakeUpdate()
{
    // Cleared before Update, not after: a notice that arrives while Update runs then starts a new
    // timer, where otherwise it would be dropped and its change could stay unseen.
    wakePending_ = false;
    unsigned changes = model_.Update();
    if ((changes & (kRowsChanged | kChoiceChanged)) != 0) {
        ShowChoice();
    }
    if ((changes & kMailboxesChanged) != 0) {
        ShowMailboxes();
    }
    ShowStatus();
}

// Rewrites the entries in place and adds or removes only the difference: with 3 items shown and 5
// mailboxes, three texts are replaced and two items added; with 2 mailboxes, one item is deleted.
void ViewerWindow::ShowMailboxes()
{
    mailboxes_->setVisible(model_.IsStore());
    const std::vector<OpenMailbox>& entries = model_.Mailboxes();
    // Without the block, adding items or setting the current row below would emit
    // currentRowChanged and select a mailbox in the model as if the user had clicked it.
    QSignalBlocker block(mailboxes_);
    for (size_t i = 0; i < entries.size(); ++i) {
        const OpenMailbox& entry = entries[i];
        QString text = QString::fromStdString(entry.name) + QString(" (%1)").arg(entry.count);
        if (!entry.problem.empty()) {
            text += QString::fromStdString(": " + entry.problem);
        }
        if (static_cast<int>(i) < mailboxes_->count()) {
            mailboxes_->item(static_cast<int>(i))->setText(text);
        } else {
            mailboxes_->addItem(text);
        }
    }
    while (mailboxes_->count() > static_cast<int>(entries.size())) {
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete mailboxes_->takeItem(mailboxes_->count() - 1);
    }
    mailboxes_->setCurrentRow(model_.SelectedMailbox());
}

void ViewerWindow::ShowStatus()
{
    count_->setText(QString::fromStdString(model_.CountStatus()));
    progress_->setText(QString::fromStdString(model_.Progress()));
}

void ViewerWindow::Choose(const QModelIndex& current)
{
    // Changes that ShowChoice makes to the selection arrive here as well; passing them on would
    // call ShowChoice from within itself. An invalid index comes when the current row is cleared.
    if (!showingChoice_ && current.isValid()) {
        model_.Choose(static_cast<size_t>(current.row()));
        ShowChoice();
    }
}

// Shows the model's rows and its choice: the row chosen is the list's current row, in view,
// and the preview shows it.
void ViewerWindow::ShowChoice()
{
    showingChoice_ = true;
    // The rows are brought up to date first, since the place read below is counted in the new
    // rows.
    table_->Refresh();
    QItemSelectionModel* selection = list_->selectionModel();
    const std::optional<size_t> place = model_.CurrentPlace();
    if (!place) {
        // With no current message nothing stays selected, so the list and the preview agree.
        selection->clear();
    } else if (selection->currentIndex().row() != static_cast<int>(*place)) {
        // Reached only when the current row differs, so an update that leaves it in place keeps a
        // selection of several rows and the scroll position. After a reset of the table the
        // current row is -1, and the choice is set again.
        const QModelIndex index = table_->index(static_cast<int>(*place), 0);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        list_->scrollTo(index);
    }
    showingChoice_ = false;
    // previewVersion_ starts at UINT64_MAX, so that the first call fills the preview.
    if (model_.PreviewVersion() != previewVersion_) {
        ShowPreview();
    }
}

void ViewerWindow::ShowPreview()
{
    previewVersion_ = model_.PreviewVersion();
    std::string note;
    // The pane's charset goes along because text that declares none is read in it.
    std::unique_ptr<PreviewedMessage> message = model_.PreviewCurrent(preview_->FallbackCharset().toStdString(), &note);
    preview_->Show(std::move(message), QString::fromStdString(note));
}

// Turns the selected rows, which are places in the list as now shown and sorted, into message ids,
// which do not depend on the order.
std::vector<uint32_t> ViewerWindow::ChosenIds() const
{
    std::vector<size_t> selected;
    for (const QModelIndex& row : list_->selectionModel()->selectedRows()) {
        selected.push_back(static_cast<size_t>(row.row()));
    }
    return model_.ChosenIds(selected);
}

void ViewerWindow::OpenPath(const QString& path)
{
    {
        // Clearing the field would otherwise run a search and redraw the old mailbox just before
        // it is replaced.
        QSignalBlocker block(search_);
        search_->clear();
    }
    model_.Open(path.toStdString());
    ShowChoice();
    // Title, mailboxes and status are read from the model, so they follow Open.
    setWindowTitle(QString::fromStdString(model_.Title()));
    ShowMailboxes();
    ShowStatus();
}

void ViewerWindow::OpenFile()
{
    QString path = QFileDialog::getOpenFileName(this, tr("Open a mailbox"), {},
        tr("Outlook Express mailboxes (*.dbx);;All files (*)"), nullptr, QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty()) {
        OpenPath(path);
    }
}

void ViewerWindow::OpenFolder()
{
    QString path = QFileDialog::getExistingDirectory(
        this, tr("Open a mail store folder"), {}, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty()) {
        OpenPath(path);
    }
}

void ViewerWindow::SaveMessages(const std::vector<uint32_t>& ids)
{
    if (ids.empty()) {
        // With nothing to save, no dialog comes up.
        return;
    }
    SaveDialog dialog(ids.size(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    SaveOutcome outcome = model_.SaveMessages(ids, dialog.Choice());
    // This text stays only until the next ShowStatus writes the model's progress over it; a
    // failure therefore gets a message box as well.
    progress_->setText(QString::fromStdString(outcome.text));
    if (!outcome.ok) {
        QMessageBox::warning(this, tr("Save messages"), QString::fromStdString(outcome.text));
    }
}

void ViewerWindow::OpenInMailProgram()
{
    const std::optional<uint32_t> current = model_.Current();
    if (!current) {
        return;
    }
    // Made at the first use and kept for the life of the window, because the mail program may read
    // the file long after openUrl has returned.
    if (!temporary_) {
        temporary_ = std::make_unique<QTemporaryDir>();
    }
    FileError error = FileError::None;
    std::string path = temporary_->isValid()
        ? model_.WriteTemporaryMessage(*current, temporary_->path().toStdString(), &error)
        : std::string();
    // An empty path stands for a folder that could not be made or a message that could not be
    // written; both end in the same notice as a refused openUrl.
    if (path.empty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)))) {
        progress_->setText(tr("The message could not be handed to a mail program."));
    }
}

void ViewerWindow::About()
{
    QMessageBox::about(this, tr("About Vantrel Viewer"),
        tr("Vantrel Viewer %1\nReads the mail in Outlook Express mailboxes, damaged ones too, without changing them.")
            .arg(QApplication::applicationVersion()));
}

void ViewerWindow::Restore()
{
    QSettings settings;
    // Defaults for the first run: 200 + 760 fills the width of 960, and 240 + 440 the height of
    // 680. A missing setting yields an empty byte array, which the restore calls reject, leaving
    // these sizes.
    resize(960, 680);
    across_->setSizes({ 200, 760 });
    down_->setSizes({ 240, 440 });
    restoreGeometry(settings.value("viewer/geometry").toByteArray());
    across_->restoreState(settings.value("viewer/across").toByteArray());
    down_->restoreState(settings.value("viewer/down").toByteArray());
    list_->horizontalHeader()->restoreState(settings.value("viewer/columns").toByteArray());
    FitScreen();
}

// An earlier version let a long subject widen the window past the screen, and kept that.
void ViewerWindow::FitScreen()
{
    const QScreen* screen = this->screen();
    if (screen == nullptr || isMaximized() || isFullScreen()) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry(); // the same as geometry() until the window is shown
    // setGeometry takes the area inside the frame, but the whole frame has to fit. With edges of 8
    // left and right, a frame 1016 wide is fitted as 1016 and then set as 1000.
    const QMargins edges(geometry().left() - frame.left(), geometry().top() - frame.top(),
        frame.right() - geometry().right(), frame.bottom() - geometry().bottom());
    const ScreenBox fitted = FitInto(BoxOf(frame), BoxOf(area));
    const QRect place = QRect(fitted.left, fitted.top, fitted.width, fitted.height).marginsRemoved(edges);
    if (place != geometry()) {
        setGeometry(place);
    }
    for (int i = 0; i < kColumnCount; ++i) {
        // A column wider than the screen can come back with the saved header state; it returns to
        // its default width.
        if (list_->columnWidth(i) > area.width()) {
            list_->setColumnWidth(i, kColumnWidths[i]);
        }
    }
}

void ViewerWindow::closeEvent(QCloseEvent* event)
{
    QSettings settings;
    // Fitted before saving, so that an oversized window is not stored and brought back at the next
    // start.
    FitScreen();
    settings.setValue("viewer/geometry", saveGeometry());
    settings.setValue("viewer/across", across_->saveState());
    settings.setValue("viewer/down", down_->saveState());
    settings.setValue("viewer/columns", list_->horizontalHeader()->saveState());
    event->accept();
}

void ViewerWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the first URL counts, here and in dropEvent. Links to the web are not accepted; a
    // folder is a local file in this sense and can be dropped too.
    if (event->mimeData()->hasUrls() && event->mimeData()->urls().first().isLocalFile()) {
        event->acceptProposedAction();
    }
}

void ViewerWindow::dropEvent(QDropEvent* event)
{
    // Qt sends the drop only after dragEnterEvent has accepted the drag, so the first URL was
    // checked there.
    OpenPath(event->mimeData()->urls().first().toLocalFile());
    event->acceptProposedAction();
}

} // namespace vantrel
