#include "cli/cli_run.h"

#include "cli/progress_bar.h"
#include "cli/run_report.h"
#include "engine/cdbx.h"
#include "engine/mailbox_check.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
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

    // Runs the phases in the window's order; returns false when the mailbox was refused.
    bool RecoverMailbox(const std::string& mailbox, const std::string& folder, const CliOptions& options,
                        RunReport& report)
    {
        switch (CheckMailbox(PlatformFiles(), mailbox)) {
        case MailboxCheck::CannotOpen:
            return report.Refused(OpenFailureReason(errno));
        case MailboxCheck::NotMailbox:
            return report.Refused("not a mailbox file");
        case MailboxCheck::Usable:
            break;
        }
        if (!options.dryRun) {
            std::error_code ignored;
            fs::create_directory(folder, ignored);
            if (std::string problem = FolderProblem(folder); !problem.empty()) {
                return report.Refused("output folder " + folder + ": " + problem);
            }
        }
        std::unique_ptr<CDbx> engine = CDbx::Create();
        if (!engine) {
            return report.Refused("not enough memory for the chunk tables");
        }
        ProgressBar bar(stderr, !options.quiet && isatty(STDERR_FILENO) == 1);
        engine->owner = &bar;
        engine->outputFolder = folder;
        report.Scanning();
        bar.SetPhase("Scanning");
        engine->ScanFile(mailbox);
        report.Sorting(*engine);
        bar.SetPhase("Sorting");
        engine->SortLinks();
        report.Analizing(*engine);
        bar.SetPhase("Analysing");
        engine->FindChainHeads();
        if (!options.dryRun) {
            report.Recovering(*engine);
            bar.SetPhase("Recovering");
            engine->RecoverAll(mailbox);
        }
        report.Finished(*engine);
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
