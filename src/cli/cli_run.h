#pragma once

#include "cli/cli_options.h"

#include <iosfwd>
#include <stop_token>
#include <string>

namespace vantrel {

// Recovers every mailbox named in `options`; returns the exit code. Results go to `out`,
// errors and warnings to `err`, the progress bar to the terminal when there is one. A stop
// ends the mailbox in progress and begins no other.
int RunCli(const CliOptions& options, std::ostream& out, std::ostream& err, std::stop_token stop = {});

// Makes the output folder named with -o, with its parents, unless nothing is to be written;
// empty when it can be used, else why not.
std::string PrepareOutputFolder(const CliOptions& options);

} // namespace vantrel
