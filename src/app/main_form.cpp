/*
 * Builds the window from the design table of places and texts, and carries out a run's changes on
 * its controls. A press of the button picks a file, starts a run through run_ and turns the window
 * busy; a press while busy closes the window, which stops the run. The IWindowView overrides are
 * the way back, by which progress, phase and end of a run reach the controls. The button's Tag
 * decides what a press means, and the timer's Tag counts the ticks that the clock shows.
 */
#include "app/main_form.h"

#include "app/accessibility.h"
#include "app/bevel.h"
#include "app/link_label.h"
#include "app/open_dialog.h"
#include "app/progress_bar.h"
#include "window/maker_links.h"
#include "window/window_design.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QScreen>

namespace vantrel {

TMainForm* MainForm = nullptr;

namespace {

    // Reads the bytes as UTF-8; the phase texts passed to SetStep are read in the local encoding
    // instead.
    QString Text(const std::string& text)
    {
        return QString::fromStdString(text);
    }

    QRect Rect(const design::Place& place)
    {
        return QRect(place.left, place.top, place.width, place.height);
    }

    // The design fonts, or the nearest that the system has: Arial's metric twins come before
    // a wider default sans, so that the texts fit the places of the window table.
    QFont DesignFont(const QString& family, int pixels, bool bold = false)
    {
        QFont font;
        font.setFamilies({ family, QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
            QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica") });
        font.setStyleHint(QFont::SansSerif);
        // Pixels rather than points: the places are fixed in pixels, and a point size would let
        // the text outgrow them at another screen resolution.
        font.setPixelSize(pixels);
        font.setBold(bold);
        return font;
    }

    QFont WindowFont()
    {
        return DesignFont(QStringLiteral("MS Sans Serif"), design::kWindowFontPixels);
    }

    // A label sized to its text, which it never wraps.
    template <class Label = QLabel>
    Label* MakeLabel(QWidget* parent, const design::Place& place, const QString& text, const QFont& font)
    {
        auto* label = new Label(parent);
        label->setFont(font);
        label->setText(text);
        label->move(place.left, place.top);
        // Measures font and text, so both must be set by now; of the place, just the corner is
        // used.
        label->adjustSize();
        return label;
    }

    TLinkLabel* MakeLink(QWidget* parent, const design::Place& place, const QString& text, QFont font)
    {
        // The font is this function's own copy, so the underline does not reach the caller's.
        font.setUnderline(true);
        auto* link = MakeLabel<TLinkLabel>(parent, place, text, font);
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

    QLabel* MakePicture(QWidget* parent, const design::Place& place, const QString& resource)
    {
        auto* picture = new QLabel(parent);
        picture->setPixmap(QPixmap(resource));
        picture->setAlignment(Qt::AlignCenter);
        picture->move(place.left, place.top);
        picture->adjustSize();
        return picture;
    }

} // namespace

// CustomizeWindowHint drops the default title bar buttons, so the flags listed are the whole set,
// without a maximize button for a window of fixed size. carrierHost_ is declared before run_, so
// it exists when run_ is built and outlives it.
TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , run_(*this, carrierHost_)
{
    // The host calls the carrier as soon as a drain event or the frame timer fires, so it must be
    // attached before a run can start.
    carrierHost_.Attach(run_.Owner());
    InstallAccessibility();
    setWindowTitle(Text(design::kCaption));
    setFont(WindowFont());
    setFixedSize(design::kClientWidth, design::kClientHeight);
    setWindowIcon(QIcon(QStringLiteral(":/pictures/closed.png")));
    // TApplication::ShowError takes its caption from this name, which needs the title set above.
    QApplication::setApplicationDisplayName(windowTitle());
    QApplication::setWindowIcon(windowIcon());
    OpenDialog = new TOpenDialog(this);
    Bevel1 = new TBevel(TBevel::Edge::Top, this);
    Bevel1->setGeometry(Rect(design::kHeaderLine));
    Bevel2 = new TBevel(TBevel::Edge::Bottom, this);
    Bevel2->setGeometry(Rect(design::kBottomLine));
    CreateMakerLines();
    Step = MakeLabel(this, design::kStepAt, Text(design::kSelectAFile), WindowFont());
    Time = MakeLabel(this, design::kClockAt, Text(design::kClockAtStart), WindowFont());
    Time->setAccessibleDescription(Text(design::kClockDescription));
    mail = MakeLink(this, design::kMailLinkAt, Text(design::kMailAddress), WindowFont());
    mail->OnClick = [this] { mailClick(); };
    CreateRunControls();
    CreateHeader();
    Progress = new TProgressBar(this);
    Progress->setAccessibleName(Text(design::kProgressName));
    Progress->setGeometry(Rect(design::kProgressAt));
    Panel2 = MakePanel(this, Rect(design::kLogoFrame));
    Image2 = new TLinkLabel(Panel2);
    Image2->setAccessibleName(Text(design::kLogoName));
    Image2->setPixmap(QPixmap(QStringLiteral(":/pictures/logo.jpg")));
    Image2->setGeometry(Rect(design::kLogoAt));
    Image2->OnDblClick = [this] { urlClick(); };
    ScanButton->setFocus();
    NameControls();
}

// The controls go by the names the window has always had, for tools that look them up.
void TMainForm::NameControls()
{
    setObjectName(QStringLiteral("MainForm"));
    // Each entry is dereferenced below, so all these controls must exist by now. The constructor
    // therefore calls this last, and a control added to the list has to be created before that
    // call.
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
    // Covers a window destroyed without a close, as when an exception leaves the event loop; after
    // a normal close it is a second Stop. It runs before ~QWidget deletes the child controls, so
    // they still exist while the run is being stopped.
    run_.Stop();
}

void TMainForm::CreateMakerLines()
{
    Label3 = MakeLabel(this, design::kMailWordAt, Text(design::kMailWord), WindowFont());
    Label4 = MakeLabel(this, design::kWebWordAt, Text(design::kWebWord), WindowFont());
    url = MakeLink(this, design::kWebLinkAt, Text(design::kWebAddress),
        DesignFont(QStringLiteral("Arial"), design::kWindowFontPixels));
    url->OnClick = [this] { urlClick(); };
    url->OnMouseEnter = [this] { urlMouseEnter(); };
    url->OnMouseLeave = [this] { urlMouseLeave(); };
    Label5 = MakeLabel(this, design::kAuthorAt, Text(design::kAuthorLine), WindowFont());
}

void TMainForm::CreateRunControls()
{
    ScanButton = new Tagged<QPushButton>(Text(design::kScanCaption), this);
    ScanButton->setGeometry(Rect(design::kScanButtonAt));
    ScanButton->setDefault(true);
    ScanButton->setFocusPolicy(Qt::StrongFocus);
    connect(ScanButton, &QPushButton::clicked, this, [this] { ScanButtonClick(); });
    Timer = new Tagged<QTimer>(this);
    Timer->setInterval(design::kClockIntervalMilliseconds);
    // A precise timer: a tick never comes before its full second is over.
    Timer->setTimerType(Qt::PreciseTimer);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
}

void TMainForm::CreateHeader()
{
    Panel1 = MakePanel(this, Rect(design::kHeader));
    Icon1 = MakePicture(Panel1, design::kEnvelope, QStringLiteral(":/pictures/closed.png"));
    Icon1->setAccessibleName(Text(design::kClosedEnvelopeName));
    Label1 = MakeLabel(Panel1, design::kNoticeFirstAt, Text(design::kNoticeFirst),
        DesignFont(QStringLiteral("Arial"), design::kNoticeFontPixels, true));
    Label2 = MakeLabel(Panel1, design::kNoticeSecondAt, Text(design::kNoticeSecond), WindowFont());
    Icon2 = MakePicture(Panel1, design::kEnvelope, QStringLiteral(":/pictures/open.png"));
    Icon2->setAccessibleName(Text(design::kOpenEnvelopeName));
    // Both envelopes have the same place, and a child appears with its parent unless hidden. This
    // leaves the closed one showing until ShowEnvelope swaps them.
    Icon2->hide();
}

void TMainForm::ScanButtonClick()
{
    // Nonzero means busy, as set by ShowBusy: close() leads through closeEvent to FormClose.
    if (ScanButton->Tag != 0) {
        close();
        return;
    }
    // The worker is tested first, so no dialog opens while an earlier worker is still held, even
    // if ShowIdle has already put Tag back to 0. A cancelled dialog leaves the window as it was.
    if (workerThread != nullptr || !OpenDialog->Execute()) {
        return;
    }
    // After a start that returns false, Tag stays 0 and the next press offers the dialog again.
    if (run_.Start(OpenDialog->FileName, seams)) {
        ShowBusy();
    }
}

void TMainForm::FormClose()
{
    Timer->stop();
    run_.Stop();
}

void TMainForm::ReleaseWorker()
{
    run_.Release();
}

void TMainForm::ShowBusy()
{
    SetStep(ScanningText(OpenDialog->FileName));
    Progress->SetPosition(0);
    ScanButton->setText(Text(design::kExitCaption));
    ScanButton->Tag = 1;
    Timer->Tag = 0;
    Timer->start();
}

// Step and Time are left alone, so the last phase and the last clock reading stay visible after
// the run.
void TMainForm::ShowIdle()
{
    Timer->stop();
    ScanButton->Tag = 0;
    ScanButton->setText(Text(design::kScanCaption));
    Progress->SetPosition(0);
}

void TMainForm::SetProgressPos(int pos)
{
    Progress->SetPosition(pos);
}

void TMainForm::SetProgressRange(int min, int max)
{
    // The bounds go in one at a time, and the bar copes with the state in between. Going from
    // 500..1000 to 0..100, SetMax(100) puts the maximum below the minimum of 500, which shows as
    // an empty bar until SetMin(0) makes the range valid.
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
    // No layout manages the label, so without this it would keep its old width and cut off a
    // longer text.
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
    // The increment comes first: the first tick after ShowBusy takes Tag from 0 to 1 and shows
    // ClockText(1).
    Time->setText(Text(ClockText(++Timer->Tag)));
    Time->adjustSize();
    // Restarted rather than left running: ticks missed while the UI thread was busy are not made up.
    Timer->start();
}

void TMainForm::urlClick()
{
    // The logo's double click arrives here too, so the address is read from url whichever control
    // was used.
    seams.launch(Text(WebLinkTarget(url->text().toStdString())));
}

void TMainForm::mailClick()
{
    seams.launch(Text(MailLinkTarget(mail->text().toStdString())));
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
    // The run is stopped before the close is accepted, because by default Qt leaves the event loop
    // once the last window has closed.
    FormClose();
    event->accept();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window can be shown more than once; centred_ keeps a later show from undoing a move by the
    // user.
    if (!centred_ && screen() != nullptr) {
        centred_ = true;
        // The centre of rect() is the offset from the window's corner to its middle. On a free
        // area of 1920 x 1040 at the origin, a 400 x 300 window would go to (959 - 199, 519 - 149)
        // = (760, 370).
        move(screen()->availableGeometry().center() - rect().center());
    }
}

} // namespace vantrel
