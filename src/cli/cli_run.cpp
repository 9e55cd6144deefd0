#include "cli/cli_run.h"
#include "front/utf8_path.h"

#include "cli/carve_job.h"
#include "cli/console.h"
#include "cli/json_text.h"
#include "cli/mailbox_job.h"
#include "cli/mailbox_list.h"
#include "cli/progress_bar.h"
#include "cli/run_report.h"

#include <filesystem>
#include <map>
#include <ostream>

namespace vantrel {
namespace {

    namespace fs = std::filesystem;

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

} // namespace

std::string PrepareOutputFolder(const CliOptions& options)
{
    if (options.dryRun) {
        return {};
    }
    std::error_code error;
    fs::create_directories(PathFromUtf8(options.outputFolder), error);
    return FolderProblem(options.outputFolder);
}

int RunCli(const CliOptions& options, std::ostream& out, std::ostream& err, std::stop_token stop)
{
    if (options.carve) {
        return RunCarve(options, out, err, stop);
    }
    if (std::string problem = PrepareOutputFolder(options); !problem.empty()) {
        return RefuseCall(
            "output folder " + options.outputFolder + ": " + problem, options.json ? "mailboxes" : "", out, err);
    }
    ProgressBar bar(stderr, !options.quiet && !options.noProgress && ErrorsGoToTerminal());
    MailboxList list = ListMailboxes(options);
    nlohmann::json document { { "mailboxes", nlohmann::json::array() } };
    bool failed = TellSkipped(list, options, document, bar, out, err);
    std::map<std::string, FolderRun> folders;
    for (const MailboxTarget& target : list.targets) {
        RunReport report(target.path, target.folder, options, bar, out, err);
        if (stop.stop_requested()) {
            report.Refused("not begun: the run was interrupted");
        } else {
            RecoverMailbox(target, options, report, bar, folders[target.folder], stop);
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
