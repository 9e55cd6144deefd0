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
// the folder its mbox shares with others, its Maildir, the one Maildir++ root, or the .pst its
// input's mailboxes share, which a `stop` leaves unwritten.
std::unique_ptr<IDestination> DestinationFor(
    const MailboxTarget& target, const CliOptions& options, std::stop_token stop = {});

// Which mailboxes share one destination: those of one key.
std::string DestinationKey(const MailboxTarget& target, const CliOptions& options);

// Where the destination of DestinationFor puts `target`, as the report names it.
std::string DestinationFolder(const MailboxTarget& target, const CliOptions& options);

// Recovers one mailbox into `destination` (null for a dry run): refuses a folder that holds an
// earlier run unless asked to replace it, prepares it once the mailbox is open, runs the phases
// and records the run. False when the mailbox or its folder was refused.
bool RecoverMailbox(const MailboxTarget& target, const CliOptions& options, RunReport& report, ProgressBar& bar,
    IDestination* destination, std::stop_token stop);

} // namespace vantrel
