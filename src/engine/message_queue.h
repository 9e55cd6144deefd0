#pragma once

#include "engine/io_buffer.h"
#include "engine/run_observer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace vantrel {

// Carries the messages from the thread that follows the chains to the thread that writes
// them: each message's bytes in blocks, in order, its first block naming it and its last
// telling how the chain ended. At most kBlocks blocks are in flight; the reader waits for
// one to come back when all are taken.
class MessageQueue {
public:
    static constexpr uint32_t kBlockSize = 64 * 1024;
    static constexpr uint32_t kBlocks = 64;

    struct Block {
        uint32_t index = 0;
        uint32_t head = 0;
        bool first = false;
        bool last = false;
        MessageOutcome walked = MessageOutcome::Complete; // in the last block
        ChainBreak why = ChainBreak::None;
        IoBytes bytes;
    };

    MessageQueue();

    // The reader's side. Each returns false once the writer has quit.
    bool BeginMessage(uint32_t index, uint32_t head);
    bool Add(const unsigned char* data, uint32_t count);
    bool EndMessage(MessageOutcome walked, ChainBreak why);
    // No more messages come.
    void Finish();

    // The writer's side: the next block, or null once all have been taken after Finish.
    Block* Next();
    // Gives a block back once its bytes have been written.
    void Done(Block* block);
    // The writer takes nothing more: the blocks still queued are dropped and the reader's
    // calls return false from now on.
    void Quit();

private:
    bool Take(); // a free block for the reader, waiting for one; false after Quit
    void Hand(); // the reader's block to the writer

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::vector<Block*> free_;
    std::deque<Block*> queue_;
    Block* filling_ = nullptr; // the reader's, outside the lock
    bool readerWaits_ = false;
    bool writerWaits_ = false;
    bool finished_ = false;
    bool quit_ = false;
};

} // namespace vantrel
