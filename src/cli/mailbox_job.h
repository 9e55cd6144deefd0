#pragma once

#include "cli/cli_options.h"
#include "cli/mailbox_list.h"
#include "front/output_folder.h"

#include <stop_token>
#include <string>

namespace vantrel {

class ProgressBar;
class RunReport;

// What the call has written into one output folder so far: the mbox files of several
// mailboxes share one folder, and with it one manifest.
struct FolderRun {
    bool begun = false; // an earlier run's files are checked for only before the first mailbox
    RunManifest manifest;
};

// Recovers one mailbox into the report's folder: refuses a folder that holds an earlier run
// unless asked to replace it, makes the folder once the mailbox is open, runs the phases and
// leaves the run's manifest. False when the mailbox or its folder was refused.
bool RecoverMailbox(const MailboxTarget& target, const CliOptions& options, RunReport& report, ProgressBar& bar,
    FolderRun& folderRun, std::stop_token stop);

} // namespace vantrel
