#pragma once

#include "cli/cli_options.h"

#include <iosfwd>

namespace vantrel {

// Recovers every mailbox named in `options`; returns the exit code. Results go to `out`,
// errors and warnings to `err`, the progress bar to the terminal when there is one.
int RunCli(const CliOptions& options, std::ostream& out, std::ostream& err);

} // namespace vantrel
