#include "window/recovery_thread_proc.h"
#include "front/output_texts.h"

#include "front/run_texts.h"
#include "output/earlier_removal.h"
#include "output/mailbox_output.h"
#include "output/output_folder.h"
#include "output/utf8_path.h"
#include "window/window_owner.h"

#include <filesystem>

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
    // one from the extraction on, a status line for every later phase. The message folder is
    // made just before the first message is written; an earlier run's files in it are replaced
    // as the new ones are written, so that a stop never leaves fewer messages than before.
    class WindowRunObserver final : public RunObserver {
    public:
        WindowRunObserver(TWindowOwner& window, const TRecoveryJob& job, MailboxOutput& output)
            : window_(window)
            , job_(job)
            , output_(output)
        {
        }

        bool PhaseBegins(Phase phase, const RunCounts& counts) override
        {
            if (phase == Phase::Scanning) {
                ShowEnvelope(window_, false); // the window set "Scanning %s ..." itself
                return true;
            }
            if (phase == Phase::Recovering && counts.headCount != 0) {
                folderPrepared = true;
                folderProblem = PrepareRunFolder(*job_.files, job_.outputFolder, &earlier);
                if (!folderProblem.empty()) {
                    return false;
                }
            }
            if (phase == Phase::Recovering) {
                ShowEnvelope(window_, true);
            }
            SetStep(window_, PhaseText(phase, counts, {}));
            return true;
        }
        void MessageEnded(const MessageReport& message) override
        {
            output_.MessageEnded(message);
            if (writeError == FileError::None && message.error != FileError::None) {
                writeError = message.error;
            }
        }
        void SetProgressRange(int min, int max) override { window_.SetProgressRange(min, max); }
        void SetProgressPos(int pos) override { window_.SetProgressPos(pos); }

        bool folderPrepared = false; // only a run that has messages to write makes its folder
        std::string folderProblem;
        EarlierRun earlier;
        FileError writeError = FileError::None;
        uint32_t kept = 0; // files of the earlier run that a whole run left

    private:
        TWindowOwner& window_;
        const TRecoveryJob& job_;
        MailboxOutput& output_;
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

    // Removes what is left of the earlier run once the new one has ended whole, and records
    // what the folder now holds: a later run then replaces it.
    void FinishFolder(const TRecoveryJob& job, WindowRunObserver& observer, const MailboxOutput& output, bool whole)
    {
        RunManifest manifest { job.path, NowUtc(), {} };
        output.AddTo(&manifest);
        std::vector<std::string> left = LeftOver(observer.earlier, manifest.files);
        std::vector<std::string> kept = left;
        if (whole) {
            kept.clear();
            RemoveFiles(*job.files, job.outputFolder, observer.earlier, left, job.path, job.stop, &kept);
            observer.kept = static_cast<uint32_t>(kept.size());
        }
        KeepInRecord(observer.earlier, kept, &manifest);
        FileError error = FileError::None;
        if (!WriteManifest(*job.files, job.outputFolder, manifest, &error) && observer.folderProblem.empty()) {
            observer.folderProblem = "The record of this run, " + std::string(kManifestName)
                + ", could not be written: " + FileErrorText(error) + ".";
        }
    }

} // namespace

int RecoveryThreadProc(const TRecoveryJob* job)
{
    TWindowOwner& window = *job->window;
    // mail_N.eml, each dated by its Date: header as the command line does by default; the
    // earlier run's files are replaced in place.
    MailboxOutput output(
        *job->files, OutputPlan { job->outputFolder, {}, OutputFormat::Eml, NameStyle::Number, true, false, true });
    WindowRunObserver observer(window, *job, output);
    RunRequest request { job->path, job->outputFolder };
    WindowOutcome outcome;
    outcome.result = RecoveryRun(*job->files, job->createEngine).Run(request, observer, output.Sink(), job->stop);
    if (job->stop.stop_requested()) {
        // The window is closing: it carries out nothing more. What the earlier run left and its
        // record stay, the messages written so far in their places.
        return 0;
    }
    if (outcome.result.status == RunStatus::CannotOpen || outcome.result.status == RunStatus::NotMailbox) {
        ShowPhasesOfRefused(observer);
    }
    if (observer.folderPrepared && observer.folderProblem.empty()) {
        FinishFolder(*job, observer, output, outcome.result.status == RunStatus::Finished);
    }
    outcome.mailboxName = NameOf(job->path);
    outcome.folderName = NameOf(job->outputFolder);
    outcome.writeError = observer.writeError;
    outcome.folderProblem = observer.folderProblem;
    outcome.keptCount = observer.kept;
    SetStep(window, FinalText(outcome));
    EndRun(window);
    return 0;
}

} // namespace vantrel
