#pragma once

#include "app/qt_carrier_host.h"
#include "app/tagged.h"
#include "app/window_seams.h"
#include "window/run_control.h"
#include "window/window_view.h"

#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <stop_token>

class QLabel;

namespace vantrel {

class TBevel;
class TLinkLabel;
class TOpenDialog;
class TProgressBar;

// The program's one window: the Scan/Exit button, the phases, progress and clock of a run,
// and the maker's links. Runs one recovery at a time on a worker thread.
class TMainForm final : public QWidget, public IWindowView {
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    TOpenDialog* OpenDialog;
    Tagged<QPushButton>* ScanButton; // Tag: 0 idle, 1 busy
    QWidget* Panel1;
    QLabel* Icon1;
    TBevel* Bevel1;
    QLabel* Label1;
    QLabel* Label2;
    TBevel* Bevel2;
    QLabel* Label3;
    QLabel* Label4;
    TLinkLabel* url;
    QLabel* Label5;
    QLabel* Step;
    TProgressBar* Progress;
    QLabel* Time;
    Tagged<QTimer>* Timer; // Tag: the ticks handled since the last ShowBusy
    QLabel* Icon2;
    QWidget* Panel2;
    TLinkLabel* Image2;
    TLinkLabel* mail;

    void ScanButtonClick();
    void FormClose();
    void urlClick();
    void TimerTimer();
    void urlMouseEnter();
    void urlMouseLeave();
    void mailClick();

    void ShowBusy();
    void ShowIdle() override;
    void SetProgressPos(int pos) override;
    void SetProgressRange(int min, int max) override;
    void SetStep(const QString& text);
    void SetStep(const std::string& text) override;
    void ShowEnvelope(bool open) override;
    void ReleaseWorker() override;

    // The carrier of the current run's changes, and its stop.
    TWindowOwner& Owner() { return run_.Owner(); }
    std::stop_token WorkerStopToken() const { return run_.StopToken(); }

    TWindowSeams seams;

private:
    TQtCarrierHost carrierHost_;
    TRunControl run_;

public:
    // The worker of the current run; null when there is none.
    const WorkerThread& workerThread = run_.workerThread;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateHeader();
    void CreateMakerLines();
    void CreateRunControls();
    void NameControls();

    bool centred_ = false;
};

// The one window of the program, from start-up to its end.
extern TMainForm* MainForm;

} // namespace vantrel
