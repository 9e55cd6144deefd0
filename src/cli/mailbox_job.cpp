#include "cli/mailbox_job.h"
#include "front/utf8_path.h"

#include "cli/console.h"
#include "cli/output_choice.h"
#include "cli/progress_bar.h"
#include "cli/run_report.h"
#include "front/earlier_removal.h"
#include "front/output_folder.h"
#include "front/run_texts.h"
#include "output/index_file.h"

#include <filesystem>

namespace vantrel {
namespace {

    namespace fs = std::filesystem;

    // The run's observer: prepares the folder as the phases reach it, and hands everything
    // else on to the report and the bar. A folder that cannot be used stops the run.
    class MailboxJob final : public RunObserver {
    public:
        MailboxJob(const std::string& mailbox, const CliOptions& options, RunReport& report, ProgressBar& bar,
            EarlierRun earlier, MailboxOutput& output)
            : mailbox_(mailbox)
            , options_(options)
            , report_(report)
            , bar_(bar)
            , earlier_(std::move(earlier))
            , output_(output)
        {
        }

        bool PhaseBegins(Phase phase, const RunCounts& counts) override
        {
            if ((phase == Phase::Scanning && !MakeFolder()) || (phase == Phase::Recovering && !ClearEarlierRun())) {
                return false;
            }
            report_.PhaseBegins(phase, counts);
            bar_.SetPhase(kBarLabels[static_cast<size_t>(phase)]);
            return true;
        }
        void MessageEnded(const MessageReport& message) override
        {
            report_.MessageEnded(message, output_.MessageEnded(message));
        }
        void SetProgressRange(int min, int max) override { bar_.SetProgressRange(min, max); }
        void SetProgressPos(int pos) override { bar_.SetProgressPos(pos); }

        std::string refusal;
        std::vector<KeptFile> kept; // what the earlier run's record lists that was not removed

    private:
        static constexpr const char* kBarLabels[] = { "Scanning", "Sorting", "Analizing", "Recovering" };

        // Made only once the mailbox is open, so that a refused mailbox leaves no folder.
        bool MakeFolder()
        {
            if (options_.dryRun) {
                return true;
            }
            std::error_code ignored;
            // With --recursive, a sub-folder's relative place is made too.
            fs::create_directories(PathFromUtf8(report_.Folder()), ignored);
            if (std::string problem = FolderProblem(report_.Folder()); !problem.empty()) {
                refusal = "output folder " + report_.Folder() + ": " + problem;
            }
            return refusal.empty();
        }

        bool ClearEarlierRun()
        {
            std::string failed;
            if (earlier_.Any()
                && !RemoveEarlierRun(PlatformFiles(), report_.Folder(), earlier_, mailbox_, &failed, &kept)) {
                refusal
                    = "output folder " + report_.Folder() + ": " + failed + " of an earlier run could not be removed";
            }
            return refusal.empty();
        }

        const std::string& mailbox_;
        const CliOptions& options_;
        RunReport& report_;
        ProgressBar& bar_;
        EarlierRun earlier_;
        MailboxOutput& output_;
    };

    std::string RefusalReason(const RunResult& result)
    {
        switch (result.status) {
        case RunStatus::CannotOpen:
            return FileErrorText(result.openError);
        case RunStatus::NotMailbox:
            return "not a mailbox file (--force scans it all the same)";
        case RunStatus::NoMemory:
            return "not enough memory for the chunk tables";
        default:
            return {};
        }
    }

    // A file of the user's under a fixed name that the run would write; the names of numbered
    // and date-subject messages never take the place of one.
    std::string UsersFileInTheWay(const MailboxTarget& target, const CliOptions& options, const EarlierRun& earlier)
    {
        if (options.overwrite || !options.index) {
            return {};
        }
        std::string name = IndexFileName(options.format == OutputFormat::Mbox ? target.stem : std::string());
        std::error_code error;
        bool there = fs::exists(fs::symlink_status(PathFromUtf8(JoinPath(target.folder, name)), error));
        return there && !earlier.Holds(name) ? name : std::string();
    }

    std::string AbsolutePath(const std::string& path)
    {
        std::error_code error;
        fs::path absolute = fs::absolute(PathFromUtf8(path), error);
        return error ? path : Utf8FromPath(absolute);
    }

} // namespace

namespace {

    // Writes the index, warns of files left undated, and records what the folder now holds.
    void FinishOutput(const MailboxTarget& target, MailboxOutput& output, RunReport& report, FolderRun& folderRun,
        const CliOptions& options)
    {
        if (options.attachments) {
            report.AttachmentsSaved(output.Attachments(), output.AttachmentFailures(), output.AttachmentsLimited());
        }
        if (FileError error = FileError::None; !output.Finish(&error)) {
            report.OutputFailed(
                target.folder + "/" + output.FailedFile() + ": could not be written: " + FileErrorText(error));
        }
        if (output.TimesNotSet() != 0) {
            report.Warn(std::to_string(output.TimesNotSet())
                + Agreeing(output.TimesNotSet(), " message file keeps the run's time: its own",
                    " message files keep the run's time: theirs")
                + " could not be set");
        }
        RunManifest& manifest = folderRun.manifest;
        std::string path = AbsolutePath(target.path);
        manifest.mailbox = manifest.mailbox.empty() ? path : manifest.mailbox + "; " + path;
        manifest.finished = NowUtc();
        output.AddTo(&manifest);
        manifest.attachments.insert(
            manifest.attachments.end(), output.Attachments().begin(), output.Attachments().end());
        manifest.attachmentsNotAllRead.insert(manifest.attachmentsNotAllRead.end(), output.AttachmentsLimited().begin(),
            output.AttachmentsLimited().end());
    }

} // namespace

bool RecoverMailbox(const MailboxTarget& target, const CliOptions& options, RunReport& report, ProgressBar& bar,
    FolderRun& folderRun, std::stop_token stop)
{
    if (std::string name = options.dryRun ? "" : OutputOverMailbox(options, target); !name.empty()) {
        return report.Refused("the mailbox lies in its output folder " + report.Folder() + " under the name " + name
            + ", which this run writes; recover it into another folder (-o)");
    }
    EarlierRun earlier;
    if (!options.dryRun && !folderRun.begun) {
        earlier = FindEarlierRun(PlatformFiles(), report.Folder());
        if (std::string problem = RecordProblem(earlier); !problem.empty()) {
            return report.Refused("output folder " + report.Folder() + ": " + problem);
        }
        if (earlier.Any() && !options.overwrite) {
            return report.Refused(
                "output folder " + report.Folder() + " holds the files of an earlier run; --overwrite replaces them");
        }
        if (std::string name = UsersFileInTheWay(target, options, earlier); !name.empty()) {
            return report.Refused("output folder " + report.Folder() + " holds " + name
                + ", which this run did not write; --overwrite replaces it");
        }
    }
    const std::string& mailbox = target.path;
    MailboxOutput output(PlatformFiles(), PlanOf(options, target.folder, target.stem));
    MailboxJob job(mailbox, options, report, bar, std::move(earlier), output);
    RunRequest request { mailbox, report.Folder(), !options.dryRun, !options.force, options.loops };
    RunResult result = RecoveryRun().Run(request, job, output.Sink(), std::move(stop));
    bar.SetPhase("");
    if (!job.refusal.empty()) {
        return report.Refused(job.refusal);
    }
    if (std::string reason = RefusalReason(result); !reason.empty()) {
        return report.Refused(reason);
    }
    if (!result.signatureFound) {
        report.Warn("the file lacks the mailbox signature; it was scanned all the same (--force)");
    }
    report.Finished(result, output.IndexRows());
    if (options.dryRun) {
        return true;
    }
    folderRun.begun = true;
    FinishOutput(target, output, report, folderRun, options);
    report.EarlierKept(job.kept, output.Written());
    if (FileError error = FileError::None;
        !WriteManifest(PlatformFiles(), report.Folder(), folderRun.manifest, &error)) {
        return report.Refused("the record of this run, " + std::string(kManifestName)
            + ", could not be written: " + FileErrorText(error));
    }
    return true;
}

} // namespace vantrel
