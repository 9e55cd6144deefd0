#include "app/recovery_thread_proc.h"

#include "app/window_owner.h"
#include "front/run_texts.h"

namespace vantrel {
namespace {

    void SetStep(TWindowOwner& window, std::string text)
    {
        window.Post(WindowChange { WindowChange::Kind::Step, 0, 0, std::move(text) });
    }

    void ShowEnvelope(TWindowOwner& window, bool open)
    {
        window.Post(WindowChange { WindowChange::Kind::Icons, open ? 1 : 0, 0, {} });
    }

    // ShowIdle, then the release of the worker's handle, as one ordered pair of changes.
    void EndRun(TWindowOwner& window)
    {
        window.Post(WindowChange { WindowChange::Kind::Idle, 0, 0, {} });
        window.Post(WindowChange { WindowChange::Kind::Release, 0, 0, {} });
    }

    // The run's phases as the window shows them: the closed envelope while scanning, the open
    // one from the extraction on, a status line for every later phase.
    class WindowRunObserver final : public RunObserver {
    public:
        explicit WindowRunObserver(TWindowOwner& window)
            : window_(window)
        {
        }

        void PhaseBegins(Phase phase, const RunCounts& counts) override
        {
            if (phase == Phase::Scanning) {
                ShowEnvelope(window_, false); // the window set "Scanning %s ..." itself
                return;
            }
            if (phase == Phase::Recovering) {
                ShowEnvelope(window_, true);
            }
            SetStep(window_, PhaseText(phase, counts, {}));
        }
        void SetProgressRange(int min, int max) override { window_.SetProgressRange(min, max); }
        void SetProgressPos(int pos) override { window_.SetProgressPos(pos); }

    private:
        TWindowOwner& window_;
    };

} // namespace

int RecoveryThreadProc(const TRecoveryJob* job)
{
    TWindowOwner& window = *job->window;
    WindowRunObserver observer(window);
    RunRequest request { job->path, job->outputFolder };
    request.phasesWhenRefused = true; // every phase shows, with zero counts
    RunResult result = RecoveryRun(*job->files, job->createEngine).Run(request, observer, job->stop);
    switch (result.status) {
    case RunStatus::Stopped:
        return 0; // the window is closing: it carries out nothing more
    case RunStatus::NoMemory:
        SetStep(window, kNoMemoryText);
        break;
    default:
        SetStep(window, RecoveredText(result.recoveredCount, result.headCount));
        break;
    }
    EndRun(window);
    return 0;
}

} // namespace vantrel
