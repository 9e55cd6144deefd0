#include "cli/cli_run.h"

#include "cli/progress_bar.h"
#include "cli/run_report.h"
#include "engine/recovery_run.h"
#include "front/run_texts.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {

    namespace fs = std::filesystem;

    // A folder that message files can be created in; empty when usable, else the reason.
    std::string FolderProblem(const std::string& folder)
    {
        struct stat info {};
        if (stat(folder.c_str(), &info) != 0) {
            return errno == ENOENT ? "no such folder" : std::strerror(errno);
        }
        if (!S_ISDIR(info.st_mode)) {
            return "not a folder";
        }
        // A folder without any write bit is refused even where permissions don't bind.
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(folder.c_str(), W_OK | X_OK) != 0) {
            return "folder is not writable";
        }
        return {};
    }

    // One sub-folder per mailbox when there are several; a name used twice gets a suffix.
    class FolderNamer {
    public:
        FolderNamer(const CliOptions& options)
            : options_(options)
        {
        }

        std::string For(const std::string& mailbox)
        {
            if (options_.mailboxes.size() < 2) {
                return options_.outputFolder;
            }
            std::string stem = fs::path(mailbox).stem().string();
            if (stem.empty() || stem == "." || stem == "..") {
                stem = "mailbox";
            }
            int uses = ++uses_[stem];
            std::string name = uses == 1 ? stem : stem + "_" + std::to_string(uses);
            return (fs::path(options_.outputFolder) / name).string();
        }

    private:
        const CliOptions& options_;
        std::map<std::string, int> uses_;
    };

    // Hands the run's phases and progress to the report and the bar, and keeps the messages
    // that did not come out whole.
    class CliObserver final : public RunObserver {
    public:
        CliObserver(RunReport& report, ProgressBar& bar, std::function<bool()> opened)
            : report_(report)
            , bar_(bar)
            , opened_(std::move(opened))
        {
        }

        void PhaseBegins(Phase phase, const RunCounts& counts) override
        {
            if (phase == Phase::Scanning && !opened_()) {
                return;
            }
            report_.PhaseBegins(phase, counts);
            bar_.SetPhase(kBarLabels[static_cast<size_t>(phase)]);
        }
        void MessageEnded(const MessageReport& message) override
        {
            if (message.outcome != MessageOutcome::Complete) {
                incomplete.push_back(message.index);
            }
        }
        void SetProgressRange(int min, int max) override { bar_.SetProgressRange(min, max); }
        void SetProgressPos(int pos) override { bar_.SetProgressPos(pos); }

        std::vector<uint32_t> incomplete;

    private:
        static constexpr const char* kBarLabels[] = {"Scanning", "Sorting", "Analysing", "Recovering"};

        RunReport& report_;
        ProgressBar& bar_;
        std::function<bool()> opened_;
    };

    std::string RefusalReason(const RunResult& result)
    {
        switch (result.status) {
        case RunStatus::CannotOpen:
            return FileErrorText(result.openError);
        case RunStatus::NotMailbox:
            return "not a mailbox file";
        case RunStatus::NoMemory:
            return "not enough memory for the chunk tables";
        default:
            return {};
        }
    }

    // One run in the window's order; returns false when the mailbox or its folder was refused.
    bool RecoverMailbox(const std::string& mailbox, const std::string& folder, const CliOptions& options,
                        RunReport& report)
    {
        std::stop_source stop;
        std::string folderProblem;
        // The folder is made once the mailbox has been opened, so a refused mailbox leaves none.
        auto prepareFolder = [&] {
            if (!options.dryRun) {
                std::error_code ignored;
                fs::create_directory(folder, ignored);
                folderProblem = FolderProblem(folder);
            }
            if (!folderProblem.empty()) {
                stop.request_stop();
            }
            return folderProblem.empty();
        };
        ProgressBar bar(stderr, !options.quiet && isatty(STDERR_FILENO) == 1);
        CliObserver observer(report, bar, prepareFolder);
        RunRequest request{mailbox, folder, !options.dryRun};
        RunResult result = RecoveryRun().Run(request, observer, stop.get_token());
        if (!folderProblem.empty()) {
            return report.Refused("output folder " + folder + ": " + folderProblem);
        }
        if (std::string reason = RefusalReason(result); !reason.empty()) {
            return report.Refused(reason);
        }
        report.Finished(result, observer.incomplete);
        return true;
    }

} // namespace

int RunCli(const CliOptions& options, std::ostream& out, std::ostream& err)
{
    if (!options.dryRun) {
        if (std::string problem = FolderProblem(options.outputFolder); !problem.empty()) {
            err << "vantrel-cli: output folder " << options.outputFolder << ": " << problem << '\n';
            return kExitInputError;
        }
    }
    FolderNamer namer(options);
    int exitCode = kExitOk;
    for (const std::string& mailbox : options.mailboxes) {
        RunReport report(mailbox, options, out, err);
        if (!RecoverMailbox(mailbox, namer.For(mailbox), options, report)) {
            exitCode = kExitInputError;
        }
    }
    return exitCode;
}

} // namespace vantrel
