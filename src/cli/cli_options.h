#pragma once

#include <string>
#include <vector>

namespace vantrel {

struct CliOptions {
    std::string outputFolder = ".";
    bool quiet = false;
    bool dryRun = false;
    bool json = false;
    std::vector<std::string> mailboxes;
};

// Exit codes of vantrel-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitInputError = 1;  // some mailbox or the output folder could not be used
inline constexpr int kExitUsage = 2;

} // namespace vantrel
