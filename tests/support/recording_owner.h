#pragma once

#include "engine/run_observer.h"

#include <functional>
#include <string>
#include <vector>

namespace vantrel::testing {

// Indexes of the messages that did not come out whole, in order.
inline std::vector<uint32_t> IncompleteIndexes(const std::vector<MessageReport>& messages)
{
    std::vector<uint32_t> indexes;
    for (const MessageReport& report : messages) {
        if (report.outcome != MessageOutcome::Complete) {
            indexes.push_back(report.index);
        }
    }
    return indexes;
}

// Keeps every progress call, in order: "range 0 4", "pos 0", ...; and every message's report.
class RecordingOwner final : public RunObserver {
public:
    void SetProgressRange(int min, int max) override
    {
        calls.push_back("range " + std::to_string(min) + " " + std::to_string(max));
    }
    void SetProgressPos(int pos) override { calls.push_back("pos " + std::to_string(pos)); }
    void MessageEnded(const MessageReport& report) override { messages.push_back(report); }
    bool PhaseBegins(Phase phase, const RunCounts& /*counts*/) override
    {
        phaseStarts.push_back(calls.size());
        phases.push_back(phase);
        if (onPhase) {
            onPhase(phase);
        }
        return true;
    }

    // The progress calls from the beginning of `phase` on.
    std::vector<std::string> CallsSince(Phase phase) const
    {
        for (size_t i = 0; i < phases.size(); ++i) {
            if (phases[i] == phase) {
                return { calls.begin() + static_cast<std::ptrdiff_t>(phaseStarts[i]), calls.end() };
            }
        }
        return {};
    }

    std::vector<uint32_t> Incomplete() const { return IncompleteIndexes(messages); }

    std::vector<std::string> calls;
    std::vector<MessageReport> messages;
    std::vector<Phase> phases;
    std::vector<size_t> phaseStarts; // how many calls had come when each phase began
    std::function<void(Phase)> onPhase;
};

} // namespace vantrel::testing
