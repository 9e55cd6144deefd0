#include "cli/cli_run.h"
#include "front/utf8_path.h"

#include "cli/carve_job.h"
#include "cli/console.h"
#include "cli/mailbox_job.h"
#include "cli/progress_bar.h"
#include "cli/run_report.h"

#include <filesystem>
#include <map>
#include <ostream>

namespace vantrel {
namespace {

    namespace fs = std::filesystem;

    // One sub-folder per mailbox when there are several; a name used twice gets a suffix.
    class FolderNamer {
    public:
        explicit FolderNamer(const CliOptions& options)
            : options_(options)
        {
        }

        std::string For(const std::string& mailbox)
        {
            if (options_.mailboxes.size() < 2) {
                return options_.outputFolder;
            }
            std::string stem = Utf8FromPath(PathFromUtf8(mailbox).stem());
            if (stem.empty() || stem == "." || stem == "..") {
                stem = "mailbox";
            }
            int uses = ++uses_[stem];
            std::string name = uses == 1 ? stem : stem + "_" + std::to_string(uses);
            return JoinPath(options_.outputFolder, name); // the separator of the message paths, on every platform
        }

    private:
        const CliOptions& options_;
        std::map<std::string, int> uses_;
    };

    // The output folder named with -o, made with its parents when missing.
    std::string PrepareTopFolder(const CliOptions& options)
    {
        if (options.dryRun) {
            return {};
        }
        std::error_code error;
        fs::create_directories(PathFromUtf8(options.outputFolder), error);
        return FolderProblem(options.outputFolder);
    }

} // namespace

int RunCli(const CliOptions& options, std::ostream& out, std::ostream& err, std::stop_token stop)
{
    if (options.carve) {
        return RunCarve(options, out, err, stop);
    }
    if (std::string problem = PrepareTopFolder(options); !problem.empty()) {
        err << "vantrel-cli: output folder " << options.outputFolder << ": " << problem << '\n';
        return kExitFailed;
    }
    ProgressBar bar(stderr, !options.quiet && !options.noProgress && ErrorsGoToTerminal());
    FolderNamer namer(options);
    nlohmann::json reports = nlohmann::json::array();
    bool failed = false;
    for (const std::string& mailbox : options.mailboxes) {
        RunReport report(mailbox, namer.For(mailbox), options, bar, out, err);
        if (stop.stop_requested()) {
            report.Refused("not begun: the run was interrupted");
        } else {
            RecoverMailbox(mailbox, options, report, bar, stop);
        }
        failed = failed || report.Failed();
        reports.push_back(report.Json());
    }
    if (options.json) {
        auto hold = bar.Hold();
        out << nlohmann::json { { "mailboxes", reports } }.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
            << '\n'
            << std::flush;
    }
    if (InterruptSignal() != 0) {
        return kExitSignalBase + InterruptSignal();
    }
    return failed ? kExitFailed : kExitOk;
}

} // namespace vantrel
