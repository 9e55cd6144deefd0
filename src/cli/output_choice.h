#pragma once

#include "cli/cli_options.h"
#include "cli/mailbox_list.h"

namespace vantrel {

// How the options ask the messages of a mailbox in `folder`, named `stem`, to be written.
OutputPlan PlanOf(const CliOptions& options, const std::string& folder, const std::string& stem);

// The name of a file that the run would write over the mailbox itself (the mailbox lies in
// its output folder as Inbox.mbox with --format=mbox, as index.csv with --index, as
// mail_3.eml, ...), or empty. Such a run is refused: the mailbox is never written.
std::string OutputOverMailbox(const CliOptions& options, const MailboxTarget& target);

} // namespace vantrel
