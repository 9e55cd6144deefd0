#pragma once

#include "cli/cli_options.h"
#include "cli/mailbox_list.h"
#include "output/destination.h"

#include <memory>
#include <string>

namespace vantrel {

class RunReport;
struct JobResult;

// Whether this build uploads to an IMAP account (it needs libcurl built for its system).
bool ImapOffered();

// The account that --imap names, as reports show it, without any secret.
std::string AccountLabel(const CliOptions& options);

// Why the address and user that --imap and --imap-user give cannot be used; empty when they can.
std::string AccountProblem(const CliOptions& options);

// The one destination that takes every mailbox of the call up to the account, once
// AccountProblem found nothing wrong; the password or token is read when the first mailbox
// needs it.
std::unique_ptr<IDestination> AccountDestination(const CliOptions& options);

// Tells what went up, what was left out and what did not go up, and why; false when
// anything that was to go up did not.
bool TellUpload(const JobResult& result, const IDestination& destination, RunReport& report);

} // namespace vantrel
