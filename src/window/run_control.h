#pragma once

#include "engine/recovery_run.h"
#include "window/recovery_thread_proc.h"
#include "window/window_owner.h"
#include "window/worker_thread.h"

#include <stop_token>
#include <string>

namespace vantrel {

// What a run reaches outside the window; tests put their own here.
struct TRunSeams {
    FileApi* files = &PlatformFiles();
    RecoveryRun::EngineFactory createEngine = RecoveryRun::DefaultEngine;
    size_t workerStackSize = kWorkerStackSize;
};

// The window's one recovery at a time, on a worker thread of its own: its start, the stop
// when the window closes, and the release of its handle. UI thread only.
class TRunControl {
public:
    TRunControl(IWindowView& view, ICarrierHost& host);
    ~TRunControl();
    TRunControl(const TRunControl&) = delete;
    TRunControl& operator=(const TRunControl&) = delete;

    // Starts a recovery of `mailbox` into a folder beside it; false when the thread could not
    // be made, and then nothing has changed.
    bool Start(const std::string& mailbox, const TRunSeams& seams);

    // Drops what the worker has queued, asks it to stop and waits for it without a time-out.
    // Afterwards the carrier carries nothing more out.
    void Stop();

    // The worker's last change: its handle released and cleared. Once only, whoever comes first.
    void Release();

    TWindowOwner& Owner() { return owner_; }
    std::stop_token StopToken() const { return stop_.get_token(); }

    // The worker of the current run; null when there is none.
    WorkerThread workerThread = nullptr;

private:
    TWindowOwner owner_;
    std::stop_source stop_;
    TRecoveryJob job_; // read by the worker of the current run only
};

} // namespace vantrel
