#pragma once

#include "cli/cli_options.h"
#include "cli/mailbox_list.h"

namespace vantrel {

// How the options ask the messages of a mailbox in `folder`, named `stem`, to be written.
OutputPlan PlanOf(const CliOptions& options, const std::string& folder, const std::string& stem);

} // namespace vantrel
