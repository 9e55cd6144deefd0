#include "window/window_owner.h"

#include "window/window_view.h"

namespace vantrel {

TWindowOwner::TWindowOwner(IWindowView& view, ICarrierHost& host)
    : view_(view)
    , host_(host)
{
}

void TWindowOwner::SetProgressRange(int min, int max)
{
    Post(WindowChange { WindowChange::Kind::Range, min, max, {} });
}

// Called up to millions of times per phase: mostly a load and two stores.
void TWindowOwner::SetProgressPos(int pos)
{
    heldPos_ = pos;
    holdingPos_ = true;
    if (!posQueued_.load(std::memory_order_acquire)) {
        FlushPos();
    }
}

void TWindowOwner::Post(WindowChange change)
{
    FlushPos();
    Enqueue(std::move(change));
}

void TWindowOwner::FlushPos()
{
    if (holdingPos_) {
        holdingPos_ = false;
        posQueued_.store(true, std::memory_order_release);
        Enqueue(WindowChange { WindowChange::Kind::Pos, heldPos_, 0, {} });
    }
}

void TWindowOwner::Enqueue(WindowChange change)
{
    if (probe) {
        probe(change);
    }
    bool postDrain = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        queue_.push_back(std::move(change));
        postDrain = !drainPosted_;
        drainPosted_ = true;
    }
    if (postDrain) {
        host_.RequestDrain();
    }
}

void TWindowOwner::Open()
{
    posQueued_.store(false);
    holdingPos_ = false;
}

void TWindowOwner::Close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
}

bool TWindowOwner::IsClosed()
{
    std::lock_guard lock(mutex_);
    return closed_;
}

void TWindowOwner::FrameEnded()
{
    posQueued_.store(false, std::memory_order_release);
}

// The queue itself, under its own lock, says what there is to do. Takes one change at a time, so that one carried out
// can itself close the window.
void TWindowOwner::Drain()
{
    for (;;) {
        WindowChange change;
        {
            std::lock_guard lock(mutex_);
            if (closed_ || queue_.empty()) {
                drainPosted_ = false;
                return;
            }
            change = std::move(queue_.front());
            queue_.pop_front();
        }
        Apply(change);
    }
}

void TWindowOwner::Apply(const WindowChange& change)
{
    switch (change.kind) {
    case WindowChange::Kind::Step:
        view_.SetStep(change.text);
        break;
    case WindowChange::Kind::Icons:
        view_.ShowEnvelope(change.first != 0);
        break;
    case WindowChange::Kind::Range:
        view_.SetProgressRange(change.first, change.second);
        break;
    case WindowChange::Kind::Pos:
        view_.SetProgressPos(change.first);
        host_.StartFrame(); // the bar takes the next position a frame later, not at once
        break;
    case WindowChange::Kind::Idle:
        view_.ShowIdle();
        break;
    case WindowChange::Kind::Release:
        view_.ReleaseWorker();
        break;
    }
    if (observer) {
        observer(change);
    }
}

} // namespace vantrel
