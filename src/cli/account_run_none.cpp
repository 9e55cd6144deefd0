#include "cli/account_run.h"

#include "cli/run_report.h"

namespace vantrel {

// This build has no upload: the command line refuses --imap before any mailbox is read.
bool ImapOffered()
{
    return false;
}

std::string AccountLabel(const CliOptions& options)
{
    return options.imapUrl;
}

std::string AccountProblem(const CliOptions& /*options*/)
{
    return {};
}

std::unique_ptr<IDestination> AccountDestination(const CliOptions& /*options*/)
{
    return nullptr;
}

bool TellUpload(const JobResult& /*result*/, const IDestination& /*destination*/, RunReport& /*report*/)
{
    return false;
}

} // namespace vantrel
