#pragma once

#include "carve/group_report.h"
#include "engine/file_api.h"
#include "engine/message_sink.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace vantrel {

struct CarveRequest {
    std::string image; // a file or a block device of any size
    std::string outputFolder; // groups go to `outputFolder/<imageName>@<shift>/`
    std::string imageName; // empty: the last part of `image`
    std::string spillFolder; // temporary files of the sort, when the budget is outgrown
    uint64_t memoryBudget = 512ull << 20;
    uint32_t alignment = 512; // mailboxes begin at multiples of this many bytes
    bool write = true; // false: scan, group and find the heads only
    bool all = false; // write copies and groups without a complete message too
};

enum class CarveStatus : uint8_t {
    Finished,
    CannotOpen, // `error` says why
    SpillFailed, // a temporary file of the sort could not be written or read back
    Stopped,
};

struct CarveResult {
    CarveStatus status = CarveStatus::Finished;
    FileError error = FileError::None;
    uint64_t imageSize = 0;
    uint64_t candidates = 0;
    uint64_t unreadableBytes = 0; // skipped: reads there failed on every try
    uint32_t spillRuns = 0;
    std::vector<GroupReport> groups; // ascending by shift
};

// The phases of a carve, in their order.
enum class CarvePhase : uint8_t { Scanning, Sorting, Recovering };

// Whoever watches a carve, and says where each group's messages go; called on the carve's
// own thread. A group is a mailbox of its own: its messages end one by one as a run's do.
class CarveObserver {
public:
    // `candidates` is known from the sort on. False ends the carve here, as a stop does.
    virtual bool PhaseBegins(CarvePhase /*phase*/, uint64_t /*candidates*/) { return true; }
    virtual void Progress(uint64_t /*done*/, uint64_t /*total*/) { }
    // The writer of the group's messages, asked once its folder has been made and kept until
    // the group ends; null: mail_N.eml files in the folder.
    virtual MessageSink* GroupWriter(const std::string& /*folder*/, int64_t /*shift*/) { return nullptr; }
    // Each message written or tried, numbered within its group.
    virtual void MessageEnded(int64_t /*shift*/, const MessageReport& /*message*/) { }
    virtual void GroupEnded(const GroupReport& /*group*/) { }

protected:
    ~CarveObserver() = default;
};

// Carves one image: scans it for chunk candidates of any mailbox that begins at a multiple
// of the alignment, groups them by shift, and recovers each group as a mailbox of its own.
// Groups whose shift holds the mailbox signature go first, so that the messages of whole
// mailboxes are written in their own folders and displaced parts add only what is new.
class CarveRun {
public:
    explicit CarveRun(FileApi& files = PlatformFiles());

    CarveResult Run(const CarveRequest& request, CarveObserver& observer, std::stop_token stop = {});

private:
    FileApi& files_;
};

} // namespace vantrel
