#pragma once

#include "carve/carve_run.h"
#include "cli/cli_options.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <iosfwd>
#include <string>

namespace vantrel {

class ProgressBar;

// What the command line tells about one carved image: the phases, a table of the groups
// and the totals as text, and the same as one JSON object.
class CarveReport {
public:
    static constexpr size_t kLinesShown = 20;

    CarveReport(std::string image, const CliOptions& options, ProgressBar& bar, std::ostream& out, std::ostream& err);

    void PhaseBegins(CarvePhase phase, uint64_t candidates);
    // Names where a group's message went: mail_N.eml, a dated name, a place in an mbox.
    using MessageLabel = std::function<std::string(int64_t shift, uint32_t index)>;

    // `spillFolder` is where the sort spilled, if it did.
    void Finished(const CarveResult& result, const std::string& spillFolder, const MessageLabel& label);
    // A problem worth telling that does not stop the carve.
    void Warn(const std::string& text);
    // Always false, so that a caller can return it.
    bool Refused(const std::string& reason);

    bool Failed() const { return failed_; }
    const nlohmann::json& Json() const { return json_; }

private:
    void Line(const std::string& text);
    void Error(const std::string& text);
    void Groups(const CarveResult& result);
    void Copies(const CarveResult& result, const MessageLabel& label);
    void Totals(const CarveResult& result);
    void Failures(const CarveResult& result);

    std::string image_;
    const CliOptions& options_;
    ProgressBar& bar_;
    std::ostream& out_;
    std::ostream& err_;
    nlohmann::json json_;
    bool failed_ = false;
};

} // namespace vantrel
