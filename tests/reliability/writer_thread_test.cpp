// The messages written on a thread of their own while the chains are followed: the same files
// and the same outcome for every message as on one thread, whatever fails, and a stop lets no
// later message begin.
#include "engine/message_queue.h"
#include "reliability/memory_run.h"
#include "support/mailbox_builder.h"

#include <gtest/gtest.h>

#include <future>
#include <stop_token>
#include <thread>

namespace vantrel::testing {
namespace {

    constexpr uint32_t kMessages = 40;
    constexpr uint32_t kLarge = 5; // crosses a block of the queue
    constexpr size_t kLargeSize = 300'000;
    constexpr size_t kSmallSize = 2'000;

    // Adding 37 bytes per index gives the small messages sizes of their own, from 2,000 at index 0
    // to 3,443 at index 39, so text that lands in the wrong file also shows in the byte counts.
    size_t MessageSize(uint32_t index)
    {
        return index == kLarge ? kLargeSize : kSmallSize + index * 37;
    }

    // Walks the same layout as ManyMessages, so the two must change together; a fault offset is
    // computed from it. Chunks carry 512 bytes of text, rounded up: messages 0 to 2 take 4, 4 and
    // 5 chunks, so MessageStart(3) is 1024 + 13 * kChunk.
    size_t MessageStart(uint32_t index)
    {
        size_t at = 1024;
        for (uint32_t i = 0; i < index; ++i) {
            at += (MessageSize(i) + 511) / 512 * kChunk;
        }
        return at;
    }

    // Forty messages one after the other, the sixth larger than a block of the queue; the
    // twelfth links past the end of the mailbox, the twentieth back to its own second chunk.
    std::vector<unsigned char> ManyMessages()
    {
        MailboxBuilder box;
        size_t at = MessageStart(0);
        for (uint32_t i = 0; i < kMessages; ++i) {
            size_t size = MessageSize(i);
            size_t chunks = (size + 511) / 512;
            box.Chain(Consecutive(at, chunks), MessageText(size, i));
            // The link to patch sits 12 bytes into the last chunk, and is patched only after Chain
            // has laid the message out. Because the damage is in the last link, the text comes
            // first: message 19 has six chunks, and its sixth leads back to its second.
            size_t last = at + (chunks - 1) * kChunk;
            if (i == 11) {
                box.Put32(last + 12, 0x7000'0000);
            } else if (i == 19) {
                box.Put32(last + 12, static_cast<uint32_t>(at + kChunk));
            }
            at += chunks * kChunk;
        }
        return box.Bytes();
    }

    // Keeps every report with the thread it came from, and asks for a stop once message
    // `stopAfter` has ended.
    class ThreadLog final : public RunObserver {
    public:
        void MessageEnded(const MessageReport& report) override
        {
            messages.push_back(report);
            threads.push_back(std::this_thread::get_id());
            // The report is stored before the stop is requested, so the message that triggers the
            // stop is itself in the log. With the default UINT32_MAX no index matches and the run
            // goes to its end.
            if (report.index == stopAfter) {
                stop.request_stop();
            }
        }

        // These vectors have no lock: the thread that ends the messages fills them, and Extract
        // reads them only once the engine's extraction has returned.
        std::vector<MessageReport> messages;
        std::vector<std::thread::id> threads;
        uint32_t stopAfter = UINT32_MAX;
        std::stop_source stop;
    };

    // What one run leaves behind, copied out so that two runs can be compared after their
    // MemoryRun objects are gone.
    struct Extraction {
        std::vector<MessageReport> messages;
        std::vector<std::pair<std::string, std::string>> files;
        uint32_t recovered = 0;
        bool outputFull = false;
    };

    // Scans and analyses without faults, then extracts with `faults`, on one thread or with the
    // writer on its own.
    Extraction Extract(const FileFaults& faults, bool concurrent, uint32_t stopAfter = UINT32_MAX)
    {
        MemoryRun run(ManyMessages());
        run.Scan();
        run.Analyse();
        // The two damaged chains still count as one head each, which keeps the message indexes
        // used by the fault cases valid.
        EXPECT_EQ(run.Engine().headCount(), kMessages);
        ThreadLog log;
        log.stopAfter = stopAfter;
        run.engine->SetOwner(&log);
        run.engine->SetStopToken(log.stop.get_token());
        // The writer thread is asked for in both modes; `files.concurrent` is what differs between
        // them. The thread ids checked below prove that each run really used the mode it was meant
        // to, since otherwise the comparison would set two equal runs side by side.
        run.engine->SetWriterThread(true);
        run.files.concurrent = concurrent;
        // Set only now, so that a bad place in the mailbox cannot disturb the scan or the analysis
        // before it.
        run.files.faults = faults;
        run.Extract();
        run.ExpectMailboxSafe();
        for (std::thread::id thread : log.threads) {
            EXPECT_EQ(thread != std::this_thread::get_id(), concurrent) << "the thread that wrote the messages";
        }
        Extraction result { log.messages, {}, run.engine->recoveredCount(), run.engine->outputFull() };
        for (const std::string& path : run.files.Paths()) {
            const std::vector<unsigned char>* bytes = run.files.Find(path);
            result.files.emplace_back(path, std::string(bytes->begin(), bytes->end()));
        }
        return result;
    }

    void ExpectSame(const Extraction& threaded, const Extraction& single)
    {
        // Must be an ASSERT: the loop indexes both lists by the length of `single`.
        ASSERT_EQ(threaded.messages.size(), single.messages.size());
        for (size_t i = 0; i < single.messages.size(); ++i) {
            const MessageReport& a = threaded.messages[i];
            const MessageReport& b = single.messages[i];
            EXPECT_TRUE(a.index == b.index && a.head == b.head && a.outcome == b.outcome && a.chainBreak == b.chainBreak
                && a.error == b.error && a.bytes == b.bytes)
                << "message " << b.index << ": outcome " << int(a.outcome) << " against " << int(b.outcome)
                << ", break " << int(a.chainBreak) << " against " << int(b.chainBreak) << ", error " << int(a.error)
                << " against " << int(b.error) << ", " << a.bytes << " bytes against " << b.bytes;
        }
        // Compares paths and contents in the order Paths() gives them, the mailbox included.
        // EXPECT_TRUE keeps a mismatch from printing hundreds of kilobytes.
        EXPECT_TRUE(threaded.files == single.files) << "the files differ";
        EXPECT_EQ(threaded.recovered, single.recovered);
        EXPECT_EQ(threaded.outputFull, single.outputFull);
    }

    struct FaultCase {
        const char* name;
        FileFaults faults;
        MessageOutcome third; // how message 3 ends
    };

    void PrintTo(const FaultCase& fault, std::ostream* out)
    {
        *out << fault.name;
    }

    // Lets a row of the table set single fields by name: a lambda without captures converts to the
    // function pointer, and the fields it leaves alone keep their defaults.
    FileFaults With(void (*set)(FileFaults&))
    {
        FileFaults faults;
        set(faults);
        return faults;
    }

    class WriterThreadFaults : public ::testing::TestWithParam<FaultCase> { };

    TEST_P(WriterThreadFaults, SameFilesAndOutcomesAsOnOneThread)
    {
        // The single-threaded run is the reference. Its own outcomes are checked first, so that
        // two runs that are wrong in the same way do not pass as equal.
        Extraction single = Extract(GetParam().faults, false);
        Extraction threaded = Extract(GetParam().faults, true);
        ASSERT_EQ(single.messages.size(), kMessages);
        EXPECT_EQ(single.messages[3].outcome, GetParam().third);
        // When the disk fills up in message 5, message 11 is never begun, so its broken chain
        // cannot show.
        EXPECT_TRUE(single.messages[11].outcome == MessageOutcome::ChainBroken || single.outputFull);
        ExpectSame(threaded, single);
    }

    // Message 3 is the usual target. The fourth write is its write because messages 0 to 2 take
    // one each, and the bad offset lies 100 bytes into its first chunk. The disk-full rows expect
    // it Complete, as the space runs out only in message 5.
    INSTANTIATE_TEST_SUITE_P(Faults, WriterThreadFaults,
        ::testing::Values(FaultCase { "None", {}, MessageOutcome::Complete },
            FaultCase { "FourthWriteFails", With([](FileFaults& f) { f.failWrite = 4; }), MessageOutcome::WriteFailed },
            FaultCase { "FileCannotBeMade", With([](FileFaults& f) { f.failOutputOpen.insert(OutPath(3)); }),
                MessageOutcome::CannotCreate },
            FaultCase { "WritesToOneFileFail", With([](FileFaults& f) { f.failWritesTo.insert(OutPath(3)); }),
                MessageOutcome::WriteFailed },
            FaultCase { "DiskFullInTheLargeMessage",
                With([](FileFaults& f) { f.diskSpace = 5 * kSmallSize + 100'000; }), MessageOutcome::Complete },
            FaultCase { "DiskFullWithAShortCount", With([](FileFaults& f) {
                           f.diskSpace = 5 * kSmallSize + 100'000;
                           f.shortWriteSucceeds = true;
                       }),
                MessageOutcome::Complete },
            FaultCase { "ReadsOfOnePlaceFail", With([](FileFaults& f) { f.badOffset = MessageStart(3) + 100; }),
                MessageOutcome::ChainBroken }),
        [](const auto& test) { return std::string(test.param.name); });

    TEST(WriterThreadFaults, DiskFullLeavesTheLaterMessagesUnbegun)
    {
        FileFaults faults;
        // The limit is 110,000 bytes. Messages 0 to 4 use 10,370 of them, which leaves 99,630 for
        // the 300,000 of message 5, so it runs out partway through.
        faults.diskSpace = 5 * kSmallSize + 100'000;
        Extraction threaded = Extract(faults, true);
        // Messages that are never begun still get a report, unlike after a stop, where the reports
        // end with the stopping message.
        ASSERT_EQ(threaded.messages.size(), kMessages);
        EXPECT_EQ(threaded.messages[kLarge].error, FileError::NoSpace);
        for (uint32_t i = kLarge + 1; i < kMessages; ++i) {
            EXPECT_EQ(threaded.messages[i].outcome, MessageOutcome::OutputFull) << "message " << i;
        }
        EXPECT_EQ(threaded.files.size(), kLarge + 2) << "the mailbox and the messages up to the one that ran out";
    }

    // The stop comes from the writer's side; every message up to it ends whole, none after
    // it is begun, however far the reading has gone ahead.
    TEST(WriterThreadStop, NoMessageBeginsAfterTheStop)
    {
        // Stops at the very first message, at the one that spans several blocks, and at one beyond
        // both damaged chains.
        for (uint32_t stopAfter : { 0u, kLarge, 30u }) {
            SCOPED_TRACE("stop after message " + std::to_string(stopAfter));
            Extraction single = Extract({}, false, stopAfter);
            Extraction threaded = Extract({}, true, stopAfter);
            EXPECT_EQ(single.messages.size(), stopAfter + 1);
            // The mailbox plus messages 0 to `stopAfter`: a stop after message 30 leaves 31
            // reports and 32 files.
            EXPECT_EQ(single.files.size(), stopAfter + 2);
            ExpectSame(threaded, single);
        }
    }

    // A reader waiting for a free block is let go when the writer quits.
    TEST(MessageQueueTest, QuitReleasesAWaitingReader)
    {
        MessageQueue queue;
        const unsigned char byte = 'x';
        // One byte per message is enough to use up the queue, because a block is not shared
        // between messages.
        for (uint32_t i = 0; i < MessageQueue::kBlocks; ++i) {
            ASSERT_TRUE(
                queue.BeginMessage(i, 0) && queue.Add(&byte, 1) && queue.EndMessage(MessageOutcome::Complete, {}));
        }
        auto waiting = std::async(std::launch::async, [&queue] { return queue.BeginMessage(99, 0); });
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
            << "every block is taken";
        queue.Quit();
        // Were the reader not released by Quit, this get() would hang instead of failing.
        EXPECT_FALSE(waiting.get());
        // Differs from Finish, after which Next still hands out the queued blocks before it
        // returns null.
        EXPECT_EQ(queue.Next(), nullptr) << "what was queued is dropped";
    }

    // Blocks come out in order; a message longer than a block comes in several, the first and
    // the last marked.
    TEST(MessageQueueTest, AMessageLongerThanABlockComesInOrderInSeveral)
    {
        MessageQueue queue;
        std::string text = MessageText(MessageQueue::kBlockSize + 1000, 7);
        auto reading = std::async(std::launch::async, [&] {
            // A message without any text still yields one block, both first and last, since its
            // outcome and chain break have to reach the writer.
            queue.BeginMessage(0, 10);
            queue.EndMessage(MessageOutcome::ChainBroken, ChainBreak::PastEnd);
            queue.BeginMessage(1, 20);
            for (size_t at = 0; at < text.size(); at += 500) {
                size_t count = std::min<size_t>(500, text.size() - at);
                queue.Add(reinterpret_cast<const unsigned char*>(text.data() + at), static_cast<uint32_t>(count));
            }
            queue.EndMessage(MessageOutcome::Complete, ChainBreak::None);
            // Marks the end of the input; without it the loop on Next below would have no null to
            // end on.
            queue.Finish();
        });
        std::vector<std::tuple<uint32_t, uint32_t, bool, bool>> seen;
        std::string second;
        while (MessageQueue::Block* block = queue.Next()) {
            seen.emplace_back(block->index, block->head, block->first, block->last);
            if (block->index == 0) {
                EXPECT_TRUE(block->bytes.empty());
                EXPECT_EQ(block->walked, MessageOutcome::ChainBroken);
                EXPECT_EQ(block->why, ChainBreak::PastEnd);
            } else {
                second.append(block->bytes.begin(), block->bytes.end());
            }
            // The block goes back to the queue here, so its text has to be copied out before.
            queue.Done(block);
        }
        reading.get();
        using Seen = std::tuple<uint32_t, uint32_t, bool, bool>;
        EXPECT_EQ(seen, (std::vector<Seen> { { 0, 10, true, true }, { 1, 20, true, false }, { 1, 20, false, true } }));
        EXPECT_TRUE(second == text);
    }

} // namespace
} // namespace vantrel::testing
