// A stop request, wherever it comes: the files written before it are whole, the file being
// written holds the start of its message, and nothing is begun after it.
#include "reliability/memory_run.h"
#include "support/mailbox_builder.h"

#include <gtest/gtest.h>

#include <random>
#include <stop_token>

namespace vantrel::testing {
namespace {

    // Six messages of five chunks each, interleaved 12,000 bytes apart, so that every
    // chunk needs a read of its own and a stop can fall inside a message.
    std::vector<unsigned char> InterleavedMessages()
    {
        constexpr size_t kMessages = 6;
        MailboxBuilder box(400'000);
        for (size_t m = 0; m < kMessages; ++m) {
            std::vector<size_t> places;
            for (size_t c = 0; c < 5; ++c) {
                places.push_back(1000 + (c * kMessages + m) * 12'000);
            }
            box.Chain(places, MessageText(5 * 512 - 100, static_cast<unsigned>(m)));
        }
        return box.Bytes();
    }

    // Requests the stop at its Nth progress call (counted from 1), noting how many file
    // calls had been made by then.
    class StoppingOwner final : public IDbxOwner {
    public:
        StoppingOwner(int stopAtCall, std::stop_source& source, const MemoryFiles& files, size_t& stopAt)
            : stopAtCall_(stopAtCall)
            , source_(source)
            , files_(files)
            , stopAt_(stopAt)
        {
        }
        void SetProgressRange(int /*min*/, int /*max*/) override { Count(); }
        void SetProgressPos(int /*pos*/) override { Count(); }

    private:
        void Count()
        {
            if (++calls_ == stopAtCall_) {
                stopAt_ = files_.events.size();
                source_.request_stop();
            }
        }

        int calls_ = 0;
        int stopAtCall_;
        std::stop_source& source_;
        const MemoryFiles& files_;
        size_t& stopAt_;
    };

    // `stopAt`: the number of file calls made before the stop; the call in progress when
    // the stop came, if any, counts among them. After the stop no file is opened; reads only
    // finish the message being written, or at most one finishes the step in progress (a scan
    // stopped while it opens the mailbox still reads its first window).
    void ExpectStoppedCleanly(const MemoryRun& run, size_t stopAt)
    {
        model::Recovery expected = model::Recover(run.bytes);
        const std::vector<FileEvent>& events = run.files.events;
        bool writing = false;
        for (size_t i = 0; i < stopAt && i < events.size(); ++i) {
            writing = events[i].op == FileOp::OpenOutput ? events[i].ok : writing && events[i].op != FileOp::Close;
        }
        int reads = 0;
        for (size_t i = stopAt; i < events.size(); ++i) {
            writing = writing && events[i].op != FileOp::Close;
            reads += events[i].op == FileOp::Read && !writing ? 1 : 0;
            EXPECT_TRUE(events[i].op != FileOp::OpenInput && events[i].op != FileOp::OpenOutput && reads <= 1)
                << "call " << i + 1 << " on " << events[i].path << " was begun after the stop at " << stopAt;
        }
        uint32_t opened = 0;
        for (uint32_t i = 0; i < expected.heads.size(); ++i) {
            std::string path = OutPath(i);
            auto close = std::find_if(events.begin(), events.end(),
                [&](const FileEvent& e) { return e.op == FileOp::Close && e.path == path; });
            if (close == events.end()) {
                EXPECT_EQ(run.files.Find(path), nullptr) << path << " exists but was never written";
                continue;
            }
            EXPECT_EQ(opened++, i) << "message files are begun in order";
            std::string whole = Text(expected.messages[i].data);
            if (run.files.Find(path) == nullptr) {
                EXPECT_TRUE(std::any_of(
                    close, events.end(), [&](const FileEvent& e) { return e.op == FileOp::Remove && e.path == path; }))
                    << path << " vanished without being removed";
            } else {
                EXPECT_EQ(run.Message(i), whole) << path << " was not written whole: a stop lets its message end";
            }
        }
        std::vector<uint32_t> incomplete = run.Incomplete();
        for (uint32_t i = 0; i < opened; ++i) {
            bool counted = std::find(incomplete.begin(), incomplete.end(), i) == incomplete.end();
            if (counted) {
                EXPECT_TRUE(expected.messages[i].complete && run.Message(i) == Text(expected.messages[i].data))
                    << "message " << i << " counted without being whole";
            }
        }
        EXPECT_EQ(run.Engine().recoveredCount() + incomplete.size(), opened);
        run.ExpectMailboxSafe();
    }

    // A stop at a progress call: the scan's range and windows (13 of them), the analysis'
    // range and chunks (30), the extraction's range and messages (6).
    struct PhaseCase {
        const char* name;
        int progressCall;
        uint32_t filesWritten;
    };

    void PrintTo(const PhaseCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class StopAtPhaseTest : public ::testing::TestWithParam<PhaseCase> { };

    TEST_P(StopAtPhaseTest, StopsPromptlyAndKeepsWhatItWrote)
    {
        MemoryRun run(InterleavedMessages());
        std::stop_source source;
        size_t stopAt = 0;
        StoppingOwner owner(GetParam().progressCall, source, run.files, stopAt);
        run.log.progress = &owner;
        EXPECT_EQ(run.All(source.get_token()).status, RunStatus::Stopped);
        ASSERT_TRUE(source.stop_requested());
        ExpectStoppedCleanly(run, stopAt);
        EXPECT_EQ(run.files.Paths().size(), GetParam().filesWritten + 1);
    }

    INSTANTIATE_TEST_SUITE_P(Phases, StopAtPhaseTest,
        ::testing::Values(PhaseCase { "ScanStart", 1, 0 }, PhaseCase { "ScanMiddle", 6, 0 },
            PhaseCase { "ScanLastWindow", 14, 0 }, PhaseCase { "AnalysisStart", 15, 0 },
            PhaseCase { "AnalysisMiddle", 30, 0 }, PhaseCase { "ExtractionStart", 46, 0 },
            PhaseCase { "AfterSecondMessage", 48, 2 }, PhaseCase { "AfterLastMessage", 52, 6 }),
        [](const auto& test) { return std::string(test.param.name); });

    TEST(StopBeforeRun, NothingIsOpened)
    {
        MemoryRun run(InterleavedMessages());
        std::stop_source source;
        source.request_stop();
        EXPECT_EQ(run.All(source.get_token()).status, RunStatus::Stopped);
        EXPECT_TRUE(run.files.events.empty());
        EXPECT_EQ(run.result.headCount, 0u);
    }

    TEST(StopBetweenPhases, LaterPhasesBeginNothing)
    {
        for (int phase = 0; phase < 2; ++phase) {
            MemoryRun run(InterleavedMessages());
            std::stop_source source;
            run.engine->SetStopToken(source.get_token());
            run.Scan();
            if (phase == 1) {
                run.Analyse();
            }
            size_t stopAt = run.files.events.size();
            source.request_stop();
            run.Analyse();
            run.Extract();
            for (size_t i = stopAt; i < run.files.events.size(); ++i) {
                EXPECT_EQ(run.files.events[i].op, FileOp::Close) << "phase " << phase << ": only the mailbox is closed";
            }
            EXPECT_EQ(run.files.Paths().size(), 1u);
        }
    }

    // Stops before a file call chosen at random among all the calls of a whole run, on
    // mailboxes that differ from seed to seed.
    TEST(StopAtRandomCall, EveryPointKeepsTheFilesWhole)
    {
        std::mt19937 random(20'261'217);
        for (int round = 0; round < 60; ++round) {
            MailboxBuilder box(400'000);
            for (size_t m = 0, count = 1 + random() % 8; m < count; ++m) {
                std::vector<size_t> places;
                for (size_t c = 0, chunks = 1 + random() % 6; c < chunks; ++c) {
                    places.push_back(16 + (random() % 24'000) * 16);
                }
                box.Chain(places, MessageText(places.size() * 512 - random() % 500, static_cast<unsigned>(round)));
            }
            MemoryRun whole(box.Bytes());
            whole.All();
            uint64_t stopCall = 1 + random() % whole.files.events.size();
            SCOPED_TRACE("round " + std::to_string(round) + ", stop before call " + std::to_string(stopCall));

            MemoryRun run(box.Bytes());
            std::stop_source source;
            run.files.onCall = [&](uint64_t call) {
                if (call == stopCall) {
                    source.request_stop();
                }
            };
            run.All(source.get_token());
            ExpectStoppedCleanly(run, stopCall);
        }
    }

} // namespace
} // namespace vantrel::testing
