#pragma once

#include "app/tagged.h"
#include "app/window_seams.h"
#include "app/worker_thread.h"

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
class TWindowOwner;

// The program's one window: the Scan/Exit button, the phases, progress and clock of a run,
// and the maker's links. Runs one recovery at a time on a worker thread.
class TMainForm final : public QWidget {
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
    WorkerThread workerThread = nullptr;

    void ScanButtonClick();
    void FormClose();
    void urlClick();
    void TimerTimer();
    void urlMouseEnter();
    void urlMouseLeave();
    void mailClick();

    void ShowBusy();
    void ShowIdle();
    void SetProgressPos(int pos);
    void SetProgressRange(int min, int max);
    void SetStep(const QString& text);
    void ShowEnvelope(bool open);
    // The release step: waits for the worker's last steps, releases its handle, clears it.
    void ReleaseWorker();

    // For the worker of the current run.
    TWindowOwner& Owner() { return *owner_; }
    std::stop_token WorkerStopToken() const { return workerStop_.get_token(); }

    TWindowSeams seams;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateHeader();
    void CreateMakerLines();
    void CreateRunControls();
    void StopWorker();

    std::unique_ptr<TWindowOwner> owner_;
    std::stop_source workerStop_;
    bool centred_ = false;
};

// The one window of the program, from start-up to its end.
extern TMainForm* MainForm;

} // namespace vantrel
