#pragma once

#include "engine/dbx_owner.h"
#include "window/window_change.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace vantrel {

class IWindowView;

// What the window's toolkit does for the change carrier: wake the UI thread, and time a frame.
class ICarrierHost {
public:
    // Any thread: have the carrier's Drain called on the UI thread soon, once per request.
    virtual void RequestDrain() = 0;
    // UI thread: have the carrier's FrameEnded called on the UI thread about 15 ms from now.
    virtual void StartFrame() = 0;

protected:
    ~ICarrierHost() = default;
};

// The engine's owner on the worker thread. Carries every change to the window over to the
// UI thread, in the order issued, and never waits for the UI thread. Positions are
// coalesced: while one is on its way, or was shown less than a frame ago, newer ones only
// replace the one held back, which goes out before the next change of any other kind.
class TWindowOwner final : public IDbxOwner {
public:
    TWindowOwner(IWindowView& view, ICarrierHost& host);

    // Worker thread.
    void SetProgressRange(int min, int max) override;
    void SetProgressPos(int pos) override;
    void Post(WindowChange change);

    // UI thread: Open before a worker starts; after Close nothing queued or posted is carried out.
    void Open();
    void Close();
    bool IsClosed();

    // UI thread, called by the host: carry out what is queued; a frame has passed.
    void Drain();
    void FrameEnded();

    // Test seams: `probe` sees each change on the worker thread as it is queued,
    // `observer` each change on the UI thread once it has been carried out.
    std::function<void(const WindowChange&)> probe;
    std::function<void(const WindowChange&)> observer;

private:
    void FlushPos();
    void Enqueue(WindowChange change);
    void Apply(const WindowChange& change);

    IWindowView& view_;
    ICarrierHost& host_;
    std::mutex mutex_;
    std::deque<WindowChange> queue_; // guarded by mutex_, as are the two flags
    bool drainPosted_ = false;
    bool closed_ = false;
    std::atomic<bool> posQueued_ { false }; // true from a position's queuing to a frame after it is shown
    int heldPos_ = 0; // worker thread only, as is the flag
    bool holdingPos_ = false;
};

} // namespace vantrel
