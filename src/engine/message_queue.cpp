/*
 * Recycles a fixed set of blocks between a reader and a writer thread. Take moves one from free_
 * to filling_, which the reader fills without the lock; Hand moves it to queue_, Next lends it to
 * the writer, and Done returns it to free_. blocks_ owns the memory throughout, so the others hold
 * plain pointers.
 */
#include "engine/message_queue.h"

#include "engine/dbx_format.h"

namespace vantrel {

MessageQueue::MessageQueue()
{
    blocks_.reserve(kBlocks);
    for (uint32_t i = 0; i < kBlocks; ++i) {
        blocks_.push_back(std::make_unique<Block>());
        // Add checks the size only after appending, so the extra room spares a reallocation while
        // a chunk is at most kChunkDataSize bytes.
        blocks_.back()->bytes.reserve(kBlockSize + kChunkDataSize);
        free_.push_back(blocks_.back().get());
    }
}

bool MessageQueue::Take()
{
    std::unique_lock lock(mutex_);
    if (free_.empty()) {
        // Waking for every block given back would cost two system calls per message: the
        // reader waits until half of them are back.
        readerWaits_ = true;
        // That is 32 of the 64 blocks; a writer that kept more than 32 without calling Done would
        // stall the reader here.
        freed_.wait(lock, [this] { return quit_ || free_.size() >= kBlocks / 2; });
        readerWaits_ = false;
    }
    if (quit_) {
        return false;
    }
    filling_ = free_.back();
    free_.pop_back();
    filling_->bytes.clear();
    filling_->first = false;
    filling_->last = false;
    return true;
}

void MessageQueue::Hand()
{
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(filling_);
        wake = writerWaits_;
    }
    filling_ = nullptr;
    if (wake) {
        queued_.notify_one();
    }
}

bool MessageQueue::BeginMessage(uint32_t index, uint32_t head)
{
    if (!Take()) {
        return false;
    }
    filling_->index = index;
    filling_->head = head;
    filling_->first = true;
    return true;
}

bool MessageQueue::Add(const unsigned char* data, uint32_t count)
{
    if (filling_ == nullptr) {
        return false; // the writer quit while a block was awaited
    }
    Append(filling_->bytes, data, count);
    if (filling_->bytes.size() < kBlockSize) {
        return true;
    }
    // Copied first, since Hand gives the block away and clears filling_. A message of exactly
    // 65,536 bytes moves on to a second block, which stays empty and only carries the end.
    uint32_t index = filling_->index;
    uint32_t head = filling_->head;
    Hand();
    if (!Take()) {
        return false;
    }
    filling_->index = index;
    filling_->head = head;
    return true;
}

bool MessageQueue::EndMessage(MessageOutcome walked, ChainBreak why)
{
    if (filling_ == nullptr) {
        return false;
    }
    filling_->last = true;
    filling_->walked = walked;
    filling_->why = why;
    Hand();
    // A block handed over after Quit stays in queue_ unread, because Next tests quit_ first.
    std::lock_guard lock(mutex_);
    return !quit_;
}

void MessageQueue::Finish()
{
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    queued_.notify_one();
}

MessageQueue::Block* MessageQueue::Next()
{
    std::unique_lock lock(mutex_);
    writerWaits_ = true;
    queued_.wait(lock, [this] { return quit_ || finished_ || !queue_.empty(); });
    writerWaits_ = false;
    if (quit_ || queue_.empty()) {
        return nullptr;
    }
    Block* block = queue_.front();
    queue_.pop_front();
    return block;
}

void MessageQueue::Done(Block* block)
{
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        free_.push_back(block);
        wake = readerWaits_ && free_.size() >= kBlocks / 2;
    }
    if (wake) {
        freed_.notify_one();
    }
}

void MessageQueue::Quit()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        // Only queued blocks return here; one that the writer holds still comes back through Done.
        free_.insert(free_.end(), queue_.begin(), queue_.end());
        queue_.clear();
    }
    freed_.notify_all();
    queued_.notify_all();
}

} // namespace vantrel
