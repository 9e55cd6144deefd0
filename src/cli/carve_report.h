#pragma once

#include "carve/carve_run.h"
#include "cli/input_report.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <iosfwd>
#include <string>

namespace vantrel {

class ProgressBar;

// What the command line tells about one carved image: the phases, a table of the groups
// and the totals as text, and the same as one JSON object.
class CarveReport final : public InputReport {
public:
    static constexpr size_t kLinesShown = 20;

    CarveReport(std::string image, const CliOptions& options, ProgressBar& bar, std::ostream& out, std::ostream& err);

    void PhaseBegins(CarvePhase phase, uint64_t candidates);
    // Names where a group's message went: mail_N.eml, a dated name, a place in an mbox.
    using MessageLabel = std::function<std::string(int64_t shift, uint32_t index)>;

    // `spillFolder` is where the sort spilled, if it did.
    void Finished(const CarveResult& result, const std::string& spillFolder, const MessageLabel& label);

private:
    void Groups(const CarveResult& result);
    void Copies(const CarveResult& result, const MessageLabel& label);
    void Totals(const CarveResult& result);
    void Failures(const CarveResult& result);
};

} // namespace vantrel
