#pragma once

#include "cli/cli_options.h"

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <string>

namespace vantrel {

class ProgressBar;

// What the command line tells about one input, a mailbox or an image: lines on standard
// output (none with --json or --quiet), errors on standard error, both clear of the bar, and
// the same as one JSON object for the call's document.
class InputReport {
public:
    // Says why the input was not recovered. Always false, so that a caller can return it.
    bool Refused(const std::string& reason);
    // A problem worth telling that does not stop the run.
    void Warn(const std::string& text);

    // True when something failed: a refusal, a file not made or not written.
    bool Failed() const { return failed_; }
    const nlohmann::json& Json() const { return json_; }

protected:
    InputReport(std::string input, const CliOptions& options, ProgressBar& bar, std::ostream& out, std::ostream& err);

    void Line(const std::string& text);
    void Error(const std::string& text);

    std::string input_;
    const CliOptions& options_;
    nlohmann::json json_;
    bool failed_ = false;

private:
    ProgressBar& bar_;
    std::ostream& out_;
    std::ostream& err_;
};

} // namespace vantrel
