#pragma once

#include "cli/cli_options.h"
#include "engine/recovery_run.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace vantrel {

// What the command line tells about one mailbox: the window's status lines as text, or
// one JSON object when asked for.
class RunReport {
public:
    static constexpr size_t kIncompleteNamesShown = 20;

    RunReport(std::string mailbox, const CliOptions& options, std::ostream& out, std::ostream& err);

    void PhaseBegins(Phase phase, const RunCounts& counts);
    void Finished(const RunResult& result, const std::vector<uint32_t>& incomplete);
    // Always false, so that a caller can return it.
    bool Refused(const std::string& reason);

private:
    void Line(const std::string& text);

    std::string mailbox_;
    const CliOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
};

} // namespace vantrel
