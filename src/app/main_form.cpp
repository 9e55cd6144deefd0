#include "app/main_form.h"

#include "app/accessibility.h"
#include "app/bevel.h"
#include "app/link_label.h"
#include "app/maker_links.h"
#include "app/open_dialog.h"
#include "app/progress_bar.h"
#include "app/recovery_thread_proc.h"
#include "app/window_owner.h"
#include "front/output_folder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QScreen>

namespace vantrel {

TMainForm* MainForm = nullptr;

namespace {

    const char* const kCaption = "Vantrel 1.1";
    const char* const kWebAddress = "https://vantrel.example";
    const char* const kMailAddress = "rescue@vantrel.example";

    // The design fonts, or the nearest that the system has: Arial's metric twins come before
    // a wider default sans, so that the texts fit the places of the window table.
    QFont DesignFont(const QString& family, int pixels, bool bold = false)
    {
        QFont font;
        font.setFamilies({ family, QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
            QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica") });
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(pixels);
        font.setBold(bold);
        return font;
    }

    QFont WindowFont()
    {
        return DesignFont(QStringLiteral("MS Sans Serif"), 11);
    }

    // A label sized to its text, which it never wraps.
    template <class Label = QLabel>
    Label* MakeLabel(QWidget* parent, int left, int top, const QString& text, const QFont& font)
    {
        auto* label = new Label(parent);
        label->setFont(font);
        label->setText(text);
        label->move(left, top);
        label->adjustSize();
        return label;
    }

    TLinkLabel* MakeLink(QWidget* parent, int left, int top, const QString& text, QFont font)
    {
        font.setUnderline(true);
        auto* link = MakeLabel<TLinkLabel>(parent, left, top, text, font);
        QPalette blue = link->palette();
        blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
        link->setPalette(blue);
        return link;
    }

    // A white panel that paints its own background.
    QWidget* MakePanel(QWidget* parent, const QRect& place)
    {
        auto* panel = new QWidget(parent);
        panel->setGeometry(place);
        QPalette white = panel->palette();
        white.setColor(QPalette::Window, Qt::white);
        panel->setPalette(white);
        panel->setAutoFillBackground(true);
        return panel;
    }

    QLabel* MakePicture(QWidget* parent, int left, int top, const QString& resource)
    {
        auto* picture = new QLabel(parent);
        picture->setPixmap(QPixmap(resource));
        picture->setAlignment(Qt::AlignCenter);
        picture->move(left, top);
        picture->adjustSize();
        return picture;
    }

    int StartRecovery(void* job)
    {
        return RecoveryThreadProc(static_cast<const TRecoveryJob*>(job));
    }

} // namespace

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , owner_(std::make_unique<TWindowOwner>(*this))
{
    InstallAccessibility();
    setWindowTitle(QString::fromLatin1(kCaption));
    setFont(WindowFont());
    setFixedSize(452, 273);
    setWindowIcon(QIcon(QStringLiteral(":/pictures/closed.png")));
    QApplication::setApplicationDisplayName(windowTitle());
    QApplication::setWindowIcon(windowIcon());
    OpenDialog = new TOpenDialog(this);
    Bevel1 = new TBevel(TBevel::Edge::Top, this);
    Bevel1->setGeometry(0, 48, 452, 4);
    Bevel2 = new TBevel(TBevel::Edge::Bottom, this);
    Bevel2->setGeometry(8, 224, 436, 9);
    CreateMakerLines();
    Step = MakeLabel(this, 40, 96, QStringLiteral("Select a file..."), WindowFont());
    Time = MakeLabel(this, 8, 238, QStringLiteral("00:00:00"), WindowFont());
    Time->setAccessibleDescription(QStringLiteral("Time since the scan began"));
    mail = MakeLink(this, 186, 164, QString::fromLatin1(kMailAddress), WindowFont());
    mail->OnClick = [this] { mailClick(); };
    CreateRunControls();
    CreateHeader();
    Progress = new TProgressBar(this);
    Progress->setAccessibleName(QStringLiteral("Progress of the current phase"));
    Progress->setGeometry(40, 112, 372, 16);
    Panel2 = MakePanel(this, QRect(38, 134, 118, 51));
    Image2 = new TLinkLabel(Panel2);
    Image2->setAccessibleName(QStringLiteral("Vantrel logo: opens the web site"));
    Image2->setPixmap(QPixmap(QStringLiteral(":/pictures/logo.jpg")));
    Image2->setGeometry(2, 2, 114, 47);
    Image2->OnDblClick = [this] { urlClick(); };
    ScanButton->setFocus();
    NameControls();
}

// The controls go by the names the window has always had, for tools that look them up.
void TMainForm::NameControls()
{
    setObjectName(QStringLiteral("MainForm"));
    const std::pair<QObject*, const char*> names[] = { { OpenDialog, "OpenDialog" }, { ScanButton, "ScanButton" },
        { Panel1, "Panel1" }, { Icon1, "Icon1" }, { Bevel1, "Bevel1" }, { Label1, "Label1" }, { Label2, "Label2" },
        { Bevel2, "Bevel2" }, { Label3, "Label3" }, { Label4, "Label4" }, { url, "url" }, { Label5, "Label5" },
        { Step, "Step" }, { Progress, "Progress" }, { Time, "Time" }, { Timer, "Timer" }, { Icon2, "Icon2" },
        { Panel2, "Panel2" }, { Image2, "Image2" }, { mail, "mail" } };
    for (const auto& [control, name] : names) {
        control->setObjectName(QString::fromLatin1(name));
    }
}

TMainForm::~TMainForm()
{
    StopWorker();
}

void TMainForm::CreateMakerLines()
{
    Label3 = MakeLabel(this, 160, 164, QStringLiteral("mail:"), WindowFont());
    Label4 = MakeLabel(this, 160, 150, QStringLiteral("web:"), WindowFont());
    url = MakeLink(this, 186, 150, QString::fromLatin1(kWebAddress), DesignFont(QStringLiteral("Arial"), 11));
    url->OnClick = [this] { urlClick(); };
    url->OnMouseEnter = [this] { urlMouseEnter(); };
    url->OnMouseLeave = [this] { urlMouseLeave(); };
    Label5 = MakeLabel(this, 160, 136, QStringLiteral("Made by the Vantrel project"), WindowFont());
}

void TMainForm::CreateRunControls()
{
    ScanButton = new Tagged<QPushButton>(QStringLiteral("&Scan"), this);
    ScanButton->setGeometry(368, 238, 75, 25);
    ScanButton->setDefault(true);
    ScanButton->setFocusPolicy(Qt::StrongFocus);
    connect(ScanButton, &QPushButton::clicked, this, [this] { ScanButtonClick(); });
    Timer = new Tagged<QTimer>(this);
    Timer->setInterval(1000);
    // A precise timer: a tick never comes before its full second is over.
    Timer->setTimerType(Qt::PreciseTimer);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
}

void TMainForm::CreateHeader()
{
    Panel1 = MakePanel(this, QRect(0, 0, 452, 48));
    Icon1 = MakePicture(Panel1, 8, 8, QStringLiteral(":/pictures/closed.png"));
    Icon1->setAccessibleName(QStringLiteral("Closed envelope"));
    Label1 = MakeLabel(
        Panel1, 48, 8, QStringLiteral("Vantrel mailbox rescue"), DesignFont(QStringLiteral("Arial"), 13, true));
    Label2 = MakeLabel(Panel1, 48, 24, QStringLiteral("for Outlook Express .dbx files"), WindowFont());
    Icon2 = MakePicture(Panel1, 8, 8, QStringLiteral(":/pictures/open.png"));
    Icon2->setAccessibleName(QStringLiteral("Open envelope: the messages are being written"));
    Icon2->hide();
}

void TMainForm::ScanButtonClick()
{
    if (ScanButton->Tag != 0) {
        close();
        return;
    }
    if (workerThread != nullptr || !OpenDialog->Execute()) {
        return;
    }
    owner_->Open();
    workerStop_ = std::stop_source();
    // A folder of its own beside the mailbox, named outright: the process's current directory
    // is the UI thread's.
    job_ = TRecoveryJob { OpenDialog->FileName, FolderBeside(OpenDialog->FileName), owner_.get(),
        workerStop_.get_token(), seams.files, seams.createEngine };
    workerThread = CreateWorkerThread(StartRecovery, &job_, seams.workerStackSize);
    if (workerThread == nullptr) {
        return;
    }
    ShowBusy();
}

void TMainForm::FormClose()
{
    Timer->stop();
    StopWorker();
}

// Drops what the worker has queued, asks it to stop and waits for it without a time-out.
void TMainForm::StopWorker()
{
    owner_->Close();
    if (workerThread == nullptr) {
        return;
    }
    workerStop_.request_stop();
    WaitForWorkerThread(workerThread);
    ReleaseWorkerThread(workerThread);
    workerThread = nullptr;
}

void TMainForm::ReleaseWorker()
{
    if (workerThread != nullptr) {
        ReleaseWorkerThread(workerThread);
        workerThread = nullptr;
    }
}

void TMainForm::ShowBusy()
{
    SetStep(QStringLiteral("Scanning ") + QFile::decodeName(OpenDialog->FileName.c_str()) + QStringLiteral(" ..."));
    Progress->SetPosition(0);
    ScanButton->setText(QStringLiteral("E&xit"));
    ScanButton->Tag = 1;
    Timer->Tag = 0;
    Timer->start();
}

void TMainForm::ShowIdle()
{
    Timer->stop();
    ScanButton->Tag = 0;
    ScanButton->setText(QStringLiteral("&Scan"));
    Progress->SetPosition(0);
}

void TMainForm::SetProgressPos(int pos)
{
    Progress->SetPosition(pos);
}

void TMainForm::SetProgressRange(int min, int max)
{
    Progress->SetMax(max);
    Progress->SetMin(min);
    Progress->SetPosition(min);
}

void TMainForm::SetStep(const std::string& text)
{
    SetStep(QString::fromLocal8Bit(text));
}

void TMainForm::SetStep(const QString& text)
{
    Step->setText(text);
    Step->adjustSize();
}

void TMainForm::ShowEnvelope(bool open)
{
    Icon1->setVisible(!open);
    Icon2->setVisible(open);
}

void TMainForm::TimerTimer()
{
    Timer->stop();
    const auto ticks = static_cast<unsigned>(++Timer->Tag);
    Time->setText(QString::asprintf("%02u:%02u:%02u", ticks / 3600 % 24, ticks / 60 % 60, ticks % 60));
    Time->adjustSize();
    // Restarted rather than left running: ticks missed while the UI thread was busy are not made up.
    Timer->start();
}

void TMainForm::urlClick()
{
    seams.launch(WebLinkTarget(url->text()));
}

void TMainForm::mailClick()
{
    seams.launch(MailLinkTarget(mail->text()));
}

// The window's own cursor: the label keeps the default and shows the window's.
void TMainForm::urlMouseEnter()
{
    setCursor(Qt::PointingHandCursor);
}

void TMainForm::urlMouseLeave()
{
    unsetCursor();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!centred_ && screen() != nullptr) {
        centred_ = true;
        move(screen()->availableGeometry().center() - rect().center());
    }
}

} // namespace vantrel
