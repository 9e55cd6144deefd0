#include "window/recovery_thread_proc.h"
#include "front/output_texts.h"

#include "front/recovery_job.h"
#include "front/run_texts.h"
#include "output/folder_destination.h"
#include "output/utf8_path.h"
#include "window/window_owner.h"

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
    class WindowRunObserver final : public JobObserver {
    public:
        explicit WindowRunObserver(TWindowOwner& window)
            : window_(window)
        {
        }

        bool PhaseBegins(Phase phase, const RunCounts& counts) override
        {
            if (phase == Phase::Scanning) {
                ShowEnvelope(window_, false); // the window set "Scanning %s ..." itself
                return true;
            }
            if (phase == Phase::Recovering) {
                ShowEnvelope(window_, true);
            }
            SetStep(window_, PhaseText(phase, counts, {}));
            return true;
        }
        void MessageEnded(const MessageReport& message) override
        {
            if (writeError == FileError::None && message.error != FileError::None) {
                writeError = message.error;
            }
        }
        void SetProgressRange(int min, int max) override { window_.SetProgressRange(min, max); }
        void SetProgressPos(int pos) override { window_.SetProgressPos(pos); }

        FileError writeError = FileError::None;

    private:
        TWindowOwner& window_;
    };

    // A mailbox that could not be opened, or is none, still shows every phase, with zero
    // counts, before the window says why.
    void ShowPhasesOfRefused(WindowRunObserver& observer)
    {
        for (Phase phase : { Phase::Scanning, Phase::Sorting, Phase::Analizing, Phase::Recovering }) {
            observer.PhaseBegins(phase, RunCounts {});
        }
        observer.SetProgressRange(0, 0);
    }

    std::string NameOf(const std::string& path)
    {
        return Utf8FromPath(PathFromUtf8(path).filename());
    }

    // Why the folder was not used or the record not written, in the window's words; the
    // first of them, as the run met it.
    std::string FolderProblem(const JobResult& result, const std::string& folderName)
    {
        for (const DestinationProblem* problem : { &result.refused, &result.unfinished, &result.unrecorded }) {
            if (*problem) {
                return WindowFolderText(*problem, folderName);
            }
        }
        return {};
    }

} // namespace

int RecoveryThreadProc(const TRecoveryJob* job)
{
    TWindowOwner& window = *job->window;
    // mail_N.eml, each dated by its Date: header as the command line does by default. The folder
    // is made just before the first message is written; an earlier run's files in it are
    // replaced as the new ones are written, so that a stop never leaves fewer messages than
    // before, and what it wrote beyond them goes once the run is whole.
    std::string folderName = NameOf(job->outputFolder);
    FolderDestination destination(*job->files, job->outputFolder, FolderForm { OutputFormat::Eml, NameStyle::Number });
    JobRequest request { MailboxEntry { job->path, folderName, {}, {} }, EarlierRule::ReplaceInPlace };
    request.untilWriting = true;
    request.endAtStop = true;
    WindowRunObserver observer(window);
    JobResult result = RecoveryJob(*job->files, job->createEngine).Run(request, &destination, observer, job->stop);
    if (job->stop.stop_requested()) {
        // The window is closing: it carries out nothing more. What the earlier run left and its
        // record stay, the messages written so far in their places.
        return 0;
    }
    WindowOutcome outcome;
    outcome.result = result.run;
    if (outcome.result.status == RunStatus::CannotOpen || outcome.result.status == RunStatus::NotMailbox) {
        ShowPhasesOfRefused(observer);
    }
    outcome.mailboxName = NameOf(job->path);
    outcome.folderName = folderName;
    outcome.writeError = observer.writeError;
    outcome.folderProblem = FolderProblem(result, folderName);
    outcome.keptCount = result.prepared ? static_cast<uint32_t>(destination.Notes().kept.size()) : 0;
    SetStep(window, FinalText(outcome));
    EndRun(window);
    return 0;
}

} // namespace vantrel
