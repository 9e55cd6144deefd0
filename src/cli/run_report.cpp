#include "cli/run_report.h"

#include "engine/eml_sink.h"
#include "front/run_texts.h"

#include <nlohmann/json.hpp>
#include <ostream>

namespace vantrel {
namespace {

    std::string IncompleteLine(const std::vector<uint32_t>& incomplete)
    {
        std::string line = "Incomplete:";
        size_t shown = std::min(incomplete.size(), RunReport::kIncompleteNamesShown);
        for (size_t i = 0; i < shown; ++i) {
            line += (i == 0 ? " " : ", ") + MessageFileName(incomplete[i]);
        }
        if (incomplete.size() > shown) {
            line += " and " + std::to_string(incomplete.size() - shown) + " more";
        }
        return line;
    }

} // namespace

RunReport::RunReport(std::string mailbox, const CliOptions& options, std::ostream& out, std::ostream& err)
    : mailbox_(std::move(mailbox))
    , options_(options)
    , out_(out)
    , err_(err)
{
}

void RunReport::Line(const std::string& text)
{
    if (!options_.json) {
        out_ << text << '\n' << std::flush;
    }
}

void RunReport::PhaseBegins(Phase phase, const RunCounts& counts)
{
    Line(PhaseText(phase, counts, mailbox_));
}

void RunReport::Finished(const RunResult& result, const std::vector<uint32_t>& incomplete)
{
    if (result.tablesFull) {
        err_ << "vantrel-cli: " << mailbox_ << ": more chunks than the tables hold; the scan stopped recording at "
             << CDbx::kChunkCapacity << '\n';
    }
    if (options_.json) {
        nlohmann::json object = {{"path", mailbox_},          {"chunks", result.chunkCount},
                                 {"heads", result.headCount},  {"recovered", result.recoveredCount},
                                 {"tablesFull", result.tablesFull}, {"dryRun", options_.dryRun}};
        nlohmann::json names = nlohmann::json::array();
        for (uint32_t index : incomplete) {
            names.push_back(MessageFileName(index));
        }
        object["incomplete"] = names;
        out_ << object.dump() << '\n' << std::flush;
        return;
    }
    if (options_.dryRun) {
        Line(std::to_string(result.headCount) + " messages found; nothing written (dry run).");
        return;
    }
    Line(RecoveredText(result.recoveredCount, result.headCount));
    if (!incomplete.empty()) {
        Line(IncompleteLine(incomplete));
    }
}

bool RunReport::Refused(const std::string& reason)
{
    err_ << "vantrel-cli: " << mailbox_ << ": " << reason << '\n';
    if (options_.json) {
        out_ << nlohmann::json{{"path", mailbox_}, {"error", reason}}.dump() << '\n' << std::flush;
    }
    return false;
}

} // namespace vantrel
