/*
 * Runs the recovery of one mailbox, tells the report how it went, and chooses where the messages
 * go. RecoverMailbox turns the options into a JobRequest, lets RecoveryJob run it with a
 * MailboxJob watching, and sorts the result into refusal, warning or finish. DestinationFolder,
 * DestinationKey and DestinationFor test account, pst and maildir in the same order and must go on
 * agreeing, since the key decides which mailboxes share one destination.
 */
#include "cli/mailbox_job.h"
#include "front/output_texts.h"

#include "cli/account_run.h"
#include "cli/console.h"
#include "cli/progress_bar.h"
#include "cli/run_report.h"
#include "front/recovery_job.h"
#include "front/run_texts.h"
#include "output/folder_destination.h"
#include "output/maildir_destination.h"
#include "output/pst_destination.h"

namespace vantrel {
namespace {

    // Hands the run's phases and messages on to the report and the bar.
    class MailboxJob final : public JobObserver {
    public:
        MailboxJob(RunReport& report, ProgressBar& bar)
            : report_(report)
            , bar_(bar)
        {
        }

        bool PhaseBegins(Phase phase, const RunCounts& counts) override
        {
            report_.PhaseBegins(phase, counts);
            // The phase's value is the index into kBarLabels, so the enumerators must count up
            // from 0 in the order of the labels; a phase added without a label would read past the
            // end.
            bar_.SetPhase(kBarLabels[static_cast<size_t>(phase)]);
            return true;
        }
        void MessageRecorded(const MessageReport& message, const MessageRecord* record) override
        {
            report_.MessageEnded(message, record);
        }
        void SetProgressRange(int min, int max) override { bar_.SetProgressRange(min, max); }
        void SetProgressPos(int pos) override { bar_.SetProgressPos(pos); }

    private:
        static constexpr const char* kBarLabels[] = { "Scanning", "Sorting", "Analizing", "Recovering" };

        // Borrowed from the caller of RecoverMailbox, so both must outlive the run.
        RunReport& report_;
        ProgressBar& bar_;
    };

    // An empty text means that the run was not refused and RecoverMailbox carries on; a new status
    // that should end the run needs a case here, or it would be reported as finished.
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

    // The place of the mailbox's folder below the -o folder, for a Maildir++ subfolder.
    std::string PlaceOf(const MailboxTarget& target, const CliOptions& options)
    {
        if (!options.imapUrl.empty()) {
            return target.folder; // the place inside the store, as the list gives it for an account
        }
        const std::string& top = options.outputFolder;
        if (target.folder.size() <= top.size() || target.folder.compare(0, top.size(), top) != 0) {
            return {};
        }
        // With top "out", "out/a/Inbox" is cut after 3 + 1 characters and gives "a/Inbox"; with
        // "out/" the separator is already among the 4.
        return target.folder.substr(top.size() + (top.ends_with('/') ? 0 : 1));
    }

    // Writes what the destination left, warns of files left undated; false when the record failed.
    bool TellFinish(
        const JobResult& result, const IDestination& destination, RunReport& report, const CliOptions& options)
    {
        const DestinationNotes& notes = destination.Notes();
        if (options.attachments) {
            report.AttachmentsSaved(notes.attachments, notes.attachmentFailures, notes.attachmentsLimited);
        }
        // An output left unfinished is reported but does not make the result false; only the
        // failed record below does.
        const DestinationProblem& problem = result.unfinished;
        if (problem) {
            report.OutputFailed(
                JoinPath(report.Folder(), problem.name) + ": could not be written: " + FileErrorText(problem.error));
        }
        if (notes.timesNotSet != 0) {
            report.Warn(std::to_string(notes.timesNotSet)
                + Agreeing(notes.timesNotSet, " message file keeps the run's time: its own",
                    " message files keep the run's time: theirs")
                + " could not be set");
        }
        // Told before the record is looked at, so that the report gets these counts even when the
        // record could not be written.
        report.EarlierKept(notes.kept, notes.written);
        if (result.unrecorded) {
            return report.Refused("the record of this run, " + std::string(kManifestName)
                + ", could not be written: " + FileErrorText(result.unrecorded.error));
        }
        return true;
    }

} // namespace

// For eml and mbox target.folder is already complete, while a Maildir still needs its stem: folder
// "out/a" and stem "Inbox" give "out/a/Inbox", or just the -o folder with --maildir-plus.
std::string DestinationFolder(const MailboxTarget& target, const CliOptions& options)
{
    if (!options.imapUrl.empty()) {
        return AccountLabel(options);
    }
    if (options.format == OutputFormat::Pst) {
        return options.outputFolder;
    }
    if (options.format != OutputFormat::Maildir) {
        return target.folder;
    }
    return options.maildirPlus ? options.outputFolder : JoinPath(target.folder, target.stem);
}

std::string DestinationKey(const MailboxTarget& target, const CliOptions& options)
{
    std::string folder = DestinationFolder(target, options);
    // For pst the folder alone does not name the output, so the file is added: "out" and "Mail"
    // give "out/Mail.pst".
    return options.format == OutputFormat::Pst ? JoinPath(folder, target.file + ".pst") : folder;
}

std::unique_ptr<IDestination> DestinationFor(
    const MailboxTarget& target, const CliOptions& options, std::stop_token stop)
{
    if (!options.imapUrl.empty()) {
        return AccountDestination(options);
    }
    if (options.format == OutputFormat::Pst) {
        // The one destination that is handed the stop; ListMailboxes fills target.file for pst
        // alone.
        return std::make_unique<PstDestination>(PlatformFiles(), options.outputFolder, target.file, std::move(stop));
    }
    if (options.format == OutputFormat::Maildir) {
        return std::make_unique<MaildirDestination>(
            PlatformFiles(), DestinationFolder(target, options), options.maildirPlus, options.times);
    }
    // Serves eml and mbox alike; the format inside the form tells them apart.
    FolderForm form { options.format, options.names, options.times, options.index, options.attachments };
    return std::make_unique<FolderDestination>(PlatformFiles(), target.folder, form);
}

bool RecoverMailbox(const MailboxTarget& target, const CliOptions& options, RunReport& report, ProgressBar& bar,
    IDestination* destination, std::stop_token stop)
{
    MailboxEntry mailbox { target.path, target.stem, PlaceOf(target, options), AbsolutePath(target.path) };
    EarlierRule rule = options.overwrite ? EarlierRule::RemoveFirst : EarlierRule::Refuse;
    // The values are positional and two are turned round: --dry-run makes the third false, --force
    // the fourth.
    JobRequest request { mailbox, rule, !options.dryRun, !options.force, options.loops };
    // A mailbox that is refused, or yields no message, leaves no folder and no record; an
    // account keeps its own steps.
    request.untilWriting = options.imapUrl.empty();
    request.checkFirst = true;
    MailboxJob job(report, bar);
    // A dry run hides the destination from the job even when the caller passed one.
    JobResult result = RecoveryJob().Run(request, options.dryRun ? nullptr : destination, job, std::move(stop));
    // Cleared before the first return, so that a refused mailbox leaves no phase label on the bar
    // either.
    bar.SetPhase("");
    if (result.refused) {
        return report.Refused(RefusalText(result.refused, report.Folder()));
    }
    if (std::string reason = RefusalReason(result.run); !reason.empty()) {
        return report.Refused(reason);
    }
    if (!result.run.signatureFound) {
        report.Warn("the file lacks the mailbox signature; it was scanned all the same (--force)");
    }
    // A destination that never took this mailbox has nothing of it to tell.
    bool took = !options.dryRun && (result.prepared || !request.untilWriting);
    // The destination is dereferenced only behind took or the dry-run test, which is what lets a
    // dry run pass null.
    report.Finished(result.run, took ? destination->Notes().indexRows : std::vector<IndexRow>());
    if (!options.dryRun && !options.imapUrl.empty()) {
        return TellUpload(result, *destination, report);
    }
    // A dry run, or a mailbox for which no destination was prepared, counts as success with
    // nothing more to tell.
    return !took || TellFinish(result, *destination, report, options);
}

} // namespace vantrel
