#pragma once

#include "cli/cli_options.h"

#include <iosfwd>
#include <stop_token>

namespace vantrel {

// vantrel-cli --carve: carves every image named in `options`; returns the exit code, as
// RunCli does for mailboxes.
int RunCarve(const CliOptions& options, std::ostream& out, std::ostream& err, std::stop_token stop);

} // namespace vantrel
