#pragma once

#include "cli/cli_options.h"

#include <stop_token>
#include <string>

namespace vantrel {

class ProgressBar;
class RunReport;

// Recovers one mailbox into the report's folder: refuses a folder that holds an earlier run
// unless asked to replace it, makes the folder once the mailbox is open, runs the phases and
// leaves the run's manifest. False when the mailbox or its folder was refused.
bool RecoverMailbox(
    const std::string& mailbox, const CliOptions& options, RunReport& report, ProgressBar& bar, std::stop_token stop);

} // namespace vantrel
