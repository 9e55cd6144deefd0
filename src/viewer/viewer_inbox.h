#pragma once

#include "engine/recovery_run.h"
#include "viewer/message_row.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace vantrel {

// What the reading and the search have found since the views last looked.
struct ViewerFindings {
    struct Progress {
        bool moved = false;
        uint32_t mailbox = 0;
        Phase phase = Phase::Scanning;
        int perMille = 0;
    };

    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> heads; // per mailbox
    std::vector<MessageRow> rows;
    std::vector<std::pair<uint32_t, RunResult>> ended; // per mailbox
    Progress progress;
    bool readingDone = false;
    std::vector<uint32_t> matches;
    int searchesDone = 0; // search threads that have looked at everything
};

// Carries findings from the model's threads to the views' thread. The first finding after a
// Take wakes the views once; the rest wait for the next Take.
class ViewerInbox {
public:
    explicit ViewerInbox(std::function<void()> wake)
        : wake_(std::move(wake))
    {
    }

    template <typename Change> void Post(const Change& change)
    {
        std::unique_lock lock(mutex_);
        change(findings_);
        if (!woken_) {
            woken_ = true;
            lock.unlock();
            wake_();
        }
    }

    ViewerFindings Take()
    {
        std::lock_guard lock(mutex_);
        woken_ = false;
        return std::exchange(findings_, ViewerFindings {});
    }

    // Forgets a search's findings not taken yet, once the search has ended.
    void DropSearch()
    {
        std::lock_guard lock(mutex_);
        findings_.matches.clear();
        findings_.searchesDone = 0;
    }

private:
    std::function<void()> wake_;
    std::mutex mutex_;
    ViewerFindings findings_;
    bool woken_ = false;
};

} // namespace vantrel
