#include "cli/run_report.h"

#include "engine/cdbx.h"

#include <nlohmann/json.hpp>
#include <ostream>

namespace vantrel {
namespace {

    std::string Count(uint32_t value)
    {
        return std::to_string(value);
    }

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

void RunReport::Scanning()
{
    Line("Scanning " + mailbox_ + " ...");
}

void RunReport::Sorting(const CDbx& engine)
{
    Line("Sorting " + Count(engine.chunkCount) + " items...");
}

void RunReport::Analizing(const CDbx& engine)
{
    Line("Analizing " + Count(engine.chunkCount) + " items...");
}

void RunReport::Recovering(const CDbx& engine)
{
    Line("Recovering " + Count(engine.headCount) + " messages...");
}

void RunReport::Finished(const CDbx& engine)
{
    if (engine.tablesFull) {
        err_ << "vantrel-cli: " << mailbox_ << ": more chunks than the tables hold; the scan stopped recording at "
             << CDbx::kChunkCapacity << '\n';
    }
    if (options_.json) {
        nlohmann::json result = {{"path", mailbox_},         {"chunks", engine.chunkCount},
                                 {"heads", engine.headCount}, {"recovered", engine.recoveredCount},
                                 {"tablesFull", engine.tablesFull}, {"dryRun", options_.dryRun}};
        nlohmann::json incomplete = nlohmann::json::array();
        for (uint32_t index : engine.incompleteMessages) {
            incomplete.push_back(MessageFileName(index));
        }
        result["incomplete"] = incomplete;
        out_ << result.dump() << '\n' << std::flush;
        return;
    }
    if (options_.dryRun) {
        Line(Count(engine.headCount) + " messages found; nothing written (dry run).");
        return;
    }
    Line(Count(engine.recoveredCount) + " messages from " + Count(engine.headCount) +
         " has been successfully recovered.");
    if (!engine.incompleteMessages.empty()) {
        Line(IncompleteLine(engine.incompleteMessages));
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
