#pragma once

#include "engine/dbx_owner.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace vantrel {

// Progress on a terminal: the engine only stores numbers; a thread of its own redraws
// the line a few times a second. When disabled it draws nothing at all. Anything else
// written to the terminal goes out under Hold, which clears the bar's line first.
class ProgressBar final : public IDbxOwner {
public:
    ProgressBar(std::FILE* terminal, bool enabled);
    ~ProgressBar();

    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Phase names must outlive the phase: they are string literals. No bar is drawn before
    // the first phase.
    void SetPhase(const char* phase);
    // Clears the bar's line and keeps it clear while the lock is held.
    std::unique_lock<std::mutex> Hold();
    void SetProgressRange(int min, int max) override;
    void SetProgressPos(int pos) override;

private:
    void Draw();
    void Clear();
    void Run();

    std::FILE* terminal_;
    std::atomic<const char*> phase_ { "" };
    std::atomic<int> min_ { 0 };
    std::atomic<int> max_ { 0 };
    std::atomic<int> pos_ { 0 };
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool drawn_ = false; // the bar's line holds a bar now
    std::thread drawer_;
};

} // namespace vantrel
