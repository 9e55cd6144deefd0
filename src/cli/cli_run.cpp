#include "cli/cli_run.h"
#include "output/output_folder.h"

#include "cli/carve_job.h"
#include "cli/console.h"
#include "cli/json_text.h"
#include "cli/mailbox_job.h"
#include "cli/mailbox_list.h"
#include "cli/progress_bar.h"
#include "cli/run_report.h"
#include "front/output_texts.h"

#include <map>
#include <ostream>

namespace vantrel {
namespace {

    // Tells which files of the input folders were passed over; true when an input folder
    // held no mailbox at all.
    bool TellSkipped(const MailboxList& list, const CliOptions& options, nlohmann::json& document, ProgressBar& bar,
        std::ostream& out, std::ostream& err)
    {
        auto hold = bar.Hold();
        for (const std::string& file : list.skipped) {
            if (!options.json && !options.quiet) {
                out << "Skipped " << TerminalText(file) << ": a store file of the mail client, it holds no messages\n";
            }
        }
        if (!list.skipped.empty()) {
            document["skipped"] = list.skipped;
        }
        for (const std::string& folder : list.emptyFolders) {
            err << "vantrel-cli: " << TerminalText(folder)
                << ": is a folder, not a file, and holds no mailbox file (*.dbx)\n";
        }
        return !list.emptyFolders.empty();
    }

    // Closes what the mailboxes of a destination share; the last of them tells how that went.
    void CloseDestination(
        IDestination& destination, const std::string& key, const CliOptions& options, RunReport& report)
    {
        DestinationProblem problem = destination.Close();
        bool begun = !destination.Notes().written.empty();
        if (options.format == OutputFormat::Pst && options.imapUrl.empty() && (begun || problem)) {
            report.FileClosed(key, problem ? RefusalText(problem, report.Folder()) : std::string());
            // What the earlier run's record lists that stayed is known only once the file took its name.
            report.EarlierKept(destination.Notes().kept, destination.Notes().written);
        } else if (problem) {
            report.OutputFailed(RefusalText(problem, report.Folder()));
        }
    }

} // namespace

std::string PrepareOutputFolder(const CliOptions& options)
{
    if (options.dryRun) {
        return {};
    }
    FileError error = FileError::None;
    MakeFolders(PlatformFiles(), options.outputFolder, &error);
    return FolderProblem(options.outputFolder);
}

int RunCli(const CliOptions& options, std::ostream& out, std::ostream& err, std::stop_token stop)
{
    if (options.carve) {
        return RunCarve(options, out, err, stop);
    }
    ProgressBar bar(stderr, !options.quiet && !options.noProgress && ErrorsGoToTerminal());
    MailboxList list = ListMailboxes(options);
    nlohmann::json document { { "mailboxes", nlohmann::json::array() } };
    bool failed = TellSkipped(list, options, document, bar, out, err);
    // Mailboxes whose output shares a folder (mbox files, a Maildir++ root) or a .pst share its
    // destination, which is closed after the last of them.
    std::map<std::string, std::unique_ptr<IDestination>> destinations;
    std::map<std::string, size_t> last;
    for (size_t i = 0; i < list.targets.size(); ++i) {
        last[DestinationKey(list.targets[i], options)] = i;
    }
    for (size_t i = 0; i < list.targets.size(); ++i) {
        const MailboxTarget& target = list.targets[i];
        std::string folder = DestinationFolder(target, options);
        std::string key = DestinationKey(target, options);
        RunReport report(target.path, folder, options, bar, out, err);
        std::unique_ptr<IDestination>& destination = destinations[key];
        if (destination == nullptr) {
            destination = DestinationFor(target, options, stop);
        }
        if (stop.stop_requested()) {
            report.Refused("not begun: the run was interrupted");
        } else {
            RecoverMailbox(target, options, report, bar, destination.get(), stop);
        }
        if (last[key] == i && !options.dryRun) {
            CloseDestination(*destination, key, options, report);
        }
        failed = failed || report.Failed();
        document["mailboxes"].push_back(report.Json());
    }
    if (options.json) {
        auto hold = bar.Hold();
        out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
    }
    if (InterruptSignal() != 0) {
        return kExitSignalBase + InterruptSignal();
    }
    return failed ? kExitFailed : kExitOk;
}

} // namespace vantrel
