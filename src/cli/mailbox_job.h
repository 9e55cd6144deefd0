#pragma once

#include "cli/cli_options.h"
#include "cli/mailbox_list.h"
#include "output/destination.h"

#include <memory>
#include <stop_token>
#include <string>

namespace vantrel {

class ProgressBar;
class RunReport;

// The destination that takes `target`'s messages as `options` ask: its folder of .eml files,
// the folder its mbox shares with others, its Maildir, or the one Maildir++ root.
std::unique_ptr<IDestination> DestinationFor(const MailboxTarget& target, const CliOptions& options);

// Where the destination of DestinationFor puts `target`, as the report names it, and the key
// that mailboxes sharing one destination share.
std::string DestinationFolder(const MailboxTarget& target, const CliOptions& options);

// Recovers one mailbox into `destination` (null for a dry run): refuses a folder that holds an
// earlier run unless asked to replace it, prepares it once the mailbox is open, runs the phases
// and records the run. False when the mailbox or its folder was refused.
bool RecoverMailbox(const MailboxTarget& target, const CliOptions& options, RunReport& report, ProgressBar& bar,
    IDestination* destination, std::stop_token stop);

} // namespace vantrel
