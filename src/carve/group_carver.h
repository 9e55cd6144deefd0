#pragma once

#include "carve/candidate_sorter.h"
#include "carve/carve_run.h"
#include "carve/group_report.h"
#include "carve/message_hash.h"
#include "engine/chain_io.h"
#include "engine/eml_sink.h"
#include "engine/run_observer.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <unordered_map>
#include <utility>

namespace vantrel {

struct GroupCarverSettings {
    std::string folderPrefix; // the group's folder is this followed by its shift
    bool write = true; // false: a dry run, heads counted and no chain followed
    bool all = false; // write copies and groups without a complete message too
};

// The mailbox analysis and extraction for one group at a time, with positions taken
// relative to the group's shift. Remembers the digests of the messages it wrote, so that
// a later group's copy of one is counted instead of written again.
class GroupCarver {
public:
    GroupCarver(FileApi& files, FileHandle image, CarveObserver& observer, GroupCarverSettings settings);

    GroupReport Carve(const CandidateSorter::Group& group, bool signature, const std::stop_token& stop);

private:
    struct Head {
        uint32_t offset;
        MessageDigest digest;
        bool complete;
    };

    std::vector<Head> FindHeads(std::span<const CarveRecord> records);
    // The mailbox extraction's walk, with every position moved by the group's shift.
    template <typename Piece> MessageOutcome Follow(int64_t shift, uint32_t head, ChainBreak* why, const Piece& piece)
    {
        chain_.reader.SetShift(shift);
        return WalkChain(chain_, head, why, piece);
    }
    void Measure(int64_t shift, Head& head);
    bool IsCopy(const Head& head, uint32_t index, GroupReport& report);
    void Write(const Head& head, uint32_t index, GroupReport& report);
    MessageSink* Writer(GroupReport& report, FileError* error);

    FileApi& files_;
    CarveObserver& observer_;
    ChainTools chain_; // the mailbox run's reader and walk, moved by each group's shift
    GroupCarverSettings settings_;
    std::vector<uint32_t> links_;
    EmlFileSink sink_; // one for all groups that the observer gives no writer of their own
    MessageSink* writer_ = nullptr; // the current group's, once its folder is made
    bool outputFull_ = false;
    std::unordered_map<MessageDigest, std::pair<int64_t, uint32_t>, MessageDigestHash> written_;
};

} // namespace vantrel
