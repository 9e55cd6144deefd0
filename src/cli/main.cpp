#include "cli/cli_options.h"
#include "cli/cli_run.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace {

constexpr const char* kExitCodes = R"(Exit codes:
  0  every mailbox was recovered (incomplete messages included)
  1  some mailbox, or the output folder, could not be used
  2  the command line itself was wrong)";

} // namespace

int main(int argc, char** argv)
{
    vantrel::CliOptions options;
    CLI::App app{"Rescues the messages of Outlook Express mailbox files (.dbx), damaged ones too, as mail_N.eml.",
                 "vantrel-cli"};
    app.footer(kExitCodes);
    app.add_option("-o,--output", options.outputFolder,
                   "Folder for the message files (default: the current folder). With several mailboxes, each "
                   "gets a sub-folder named after it.");
    app.add_flag("-q,--quiet", options.quiet, "No progress bar on standard error.");
    app.add_flag("--dry-run", options.dryRun, "Scan and analyse only: print the counts, write nothing.");
    app.add_flag("--json", options.json, "Print one JSON object per mailbox instead of the status lines.");
    app.add_option("MAILBOX", options.mailboxes, "Mailbox files to rescue; none of them is ever changed.")
        ->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        app.exit(error);
        return vantrel::kExitUsage;
    }
    return vantrel::RunCli(options, std::cout, std::cerr);
}
