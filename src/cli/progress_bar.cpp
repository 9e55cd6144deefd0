/*
 * Draws a one-line progress bar from a thread of its own. The setters only store atomics and never
 * wait; Run wakes about every 200 ms, holding mutex_, and draws whatever numbers it finds. Hold
 * takes the same mutex, so no redraw can come between the caller's lines while the returned lock
 * lives.
 */
#include "cli/progress_bar.h"
#include "cli/console.h"

#include <chrono>

namespace vantrel {

ProgressBar::ProgressBar(std::FILE* terminal, bool enabled)
    : terminal_(terminal)
{
    // When disabled no thread starts, so drawer_ is not joinable and the destructor returns at
    // once.
    if (enabled) {
        drawer_ = std::thread([this] { Run(); });
    }
}

ProgressBar::~ProgressBar()
{
    if (!drawer_.joinable()) {
        return;
    }
    {
        // Set under the mutex, so the wake-up cannot fall between Run's test of done_ and its
        // wait.
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    drawer_.join();
    Clear();
}

void ProgressBar::Clear()
{
    if (drawn_) {
        std::fputs(LineEraser(), terminal_);
        std::fflush(terminal_);
        drawn_ = false;
    }
}

std::unique_lock<std::mutex> ProgressBar::Hold()
{
    std::unique_lock<std::mutex> lock(mutex_);
    Clear();
    return lock;
}

void ProgressBar::SetPhase(const char* phase)
{
    phase_.store(phase, std::memory_order_relaxed);
}

void ProgressBar::SetProgressRange(int min, int max)
{
    max_.store(max, std::memory_order_relaxed);
    min_.store(min, std::memory_order_relaxed);
    pos_.store(min, std::memory_order_relaxed);
}

void ProgressBar::SetProgressPos(int pos)
{
    pos_.store(pos, std::memory_order_relaxed);
}

void ProgressBar::Draw()
{
    const char* phase = phase_.load(std::memory_order_relaxed);
    if (*phase == '\0') {
        return;
    }
    long long min = min_.load(std::memory_order_relaxed);
    long long span = max_.load(std::memory_order_relaxed) - min;
    long long done = pos_.load(std::memory_order_relaxed) - min;
    // With min 100, max 300 and pos 150, done is 50 of 200: 25 percent, 7 of the 30 cells. An
    // empty range counts as 0, and long long keeps the product from overflowing.
    int percent = span > 0 ? static_cast<int>(std::min(100LL, std::max(0LL, done * 100 / span))) : 0;
    constexpr int kWidth = 30;
    std::string bar(static_cast<size_t>(percent * kWidth / 100), '#');
    bar.resize(kWidth, '.');
    std::fprintf(terminal_, "%s%-12s [%s] %3d%%", LineEraser(), phase, bar.c_str(), percent);
    std::fflush(terminal_);
    drawn_ = true;
}

void ProgressBar::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
        Draw();
        // The wait releases the mutex, which is when Hold gets its turn.
        wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return done_; });
    }
}

} // namespace vantrel
