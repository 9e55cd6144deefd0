/*
 * Runs a recovery on a worker thread that reads `job_` and reaches the window through `owner_`.
 * Start overwrites that job, so the previous worker must have ended and been released first. Stop
 * closes the carrier before it requests the stop, then waits and releases the handle.
 */
#include "window/run_control.h"

#include "output/output_folder.h"

namespace vantrel {
namespace {

    int StartRecovery(void* job)
    {
        return RecoveryThreadProc(static_cast<const TRecoveryJob*>(job));
    }

} // namespace

TRunControl::TRunControl(IWindowView& view, ICarrierHost& host)
    : owner_(view, host)
{
}

TRunControl::~TRunControl()
{
    // The worker holds pointers into this object, so it must end before the members are destroyed.
    Stop();
}

bool TRunControl::Start(const std::string& mailbox, const TRunSeams& seams)
{
    owner_.Open();
    stop_ = std::stop_source();
    // A folder of its own beside the mailbox, named outright: the process's current directory
    // is the UI thread's.
    job_ = TRecoveryJob { mailbox, FolderBeside(mailbox), &owner_, stop_.get_token(), seams.files, seams.createEngine };
    workerThread = CreateWorkerThread(StartRecovery, &job_, seams.workerStackSize);
    return workerThread != nullptr;
}

void TRunControl::Stop()
{
    owner_.Close();
    if (workerThread == nullptr) {
        return;
    }
    stop_.request_stop();
    WaitForWorkerThread(workerThread);
    Release();
}

void TRunControl::Release()
{
    if (workerThread != nullptr) {
        ReleaseWorkerThread(workerThread);
        workerThread = nullptr;
    }
}

} // namespace vantrel
