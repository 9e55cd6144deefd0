// Chain heads: a recorded chunk that no recorded chunk names as its next is a head.
#include "engine/cdbx.h"
#include "support/case_name.h"
#include "support/recording_owner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <pthread.h>
#include <random>

namespace vantrel::testing {
namespace {

    // A chunk and the offset it names as its next. A next of 0 ends the chain; any other value may
    // also name a place where no chunk was recorded.
    struct Link {
        uint32_t offset;
        uint32_t next;
    };

    // Loads the tables as the scan would leave them: offsets ascending, links beside them.
    std::unique_ptr<CDbx> EngineWith(const std::vector<Link>& chunks)
    {
        std::unique_ptr<CDbx> engine = CDbx::Create();
        for (const Link& chunk : chunks) {
            engine->RecordChunk(chunk.offset, chunk.next);
        }
        return engine;
    }

    // Runs the two steps in the order they need: FindChainHeads works on the links that SortLinks
    // has put in order. The heads are copied out because the engine is gone when this returns.
    std::vector<uint32_t> Heads(const std::vector<Link>& chunks)
    {
        std::unique_ptr<CDbx> engine = EngineWith(chunks);
        engine->SortLinks();
        engine->FindChainHeads();
        return { engine->heads().begin(), engine->heads().end() };
    }

    struct HeadCase {
        const char* name;
        std::vector<Link> chunks;
        std::vector<uint32_t> heads;
    };

    class HeadRule : public ::testing::TestWithParam<HeadCase> { };

    TEST_P(HeadRule, FindsTheChunksNothingLeadsTo)
    {
        EXPECT_EQ(Heads(GetParam().chunks), GetParam().heads);
    }

    // A chunk is a head by the links alone, whatever its own next is. In
    // StaleChunkHidesANewerMessage both 100 and 2000 name 628, so 628 is no head and the other two
    // are. A loop has no head, since each of its chunks is named by another or by itself.
    // UnsignedOrder has links on both sides of 0x80000000: compared as signed numbers, 100 would
    // sort last instead of first, and a search that mixes the two orders could miss that chunk 100
    // is named.
    INSTANTIATE_TEST_SUITE_P(Chains, HeadRule,
        ::testing::Values(HeadCase { "NoChunks", {}, {} }, HeadCase { "OneChunk", { { 100, 0 } }, { 100 } },
            HeadCase { "OneChunkNamingItself", { { 100, 100 } }, {} },
            HeadCase { "ChainOfThree", { { 100, 628 }, { 628, 1156 }, { 1156, 0 } }, { 100 } },
            HeadCase { "ChainStoredBackwards", { { 100, 0 }, { 628, 100 }, { 1156, 628 } }, { 1156 } },
            HeadCase { "AlternatingChains", { { 100, 1156 }, { 628, 1684 }, { 1156, 0 }, { 1684, 0 } }, { 100, 628 } },
            HeadCase { "MergingChains", { { 100, 1156 }, { 628, 1156 }, { 1156, 0 } }, { 100, 628 } },
            HeadCase { "Loop", { { 100, 628 }, { 628, 1156 }, { 1156, 100 } }, {} },
            HeadCase { "ChainIntoALoop", { { 100, 628 }, { 628, 100 }, { 1156, 100 } }, { 1156 } },
            HeadCase { "LinkToNothingRecorded", { { 100, 5000 }, { 628, 0 } }, { 100, 628 } },
            HeadCase { "StaleChunkHidesANewerMessage", { { 100, 628 }, { 628, 0 }, { 2000, 628 } }, { 100, 2000 } },
            HeadCase { "OffsetsNotAscending", { { 1156, 628 }, { 628, 0 }, { 100, 1156 } }, { 100 } },
            HeadCase { "UnsignedOrder", { { 100, 0x80000000u }, { 628, 0xFFFFFFFCu }, { 0x80000000u - 4, 100 } },
                { 628, 0x80000000u - 4 } }),
        CaseName());

    TEST(AnalysisTest, CountsTheLoopsThatNoHeadLeadsInto)
    {
        struct LoopCase {
            std::vector<Link> chunks;
            uint32_t loops;
            uint32_t chunksInLoops;
        };
        // A loop counts only if no head leads into it: in the second case 1156 leads to 100, so
        // the loop of 100 and 628 is not counted. In the fourth, 628, 1684 and 1156 form one loop
        // and 2212 names itself, which makes two loops of four chunks. The last case breaks off at
        // 5000, which is no loop.
        const LoopCase cases[] = { { { { 100, 628 }, { 628, 1156 }, { 1156, 100 } }, 1, 3 },
            { { { 100, 628 }, { 628, 100 }, { 1156, 100 } }, 0, 0 }, { { { 100, 100 } }, 1, 1 },
            { { { 100, 0 }, { 628, 1684 }, { 1156, 628 }, { 1684, 1156 }, { 2212, 2212 } }, 2, 4 },
            { { { 100, 628 }, { 628, 0 }, { 1156, 1684 }, { 1684, 5000 } }, 0, 0 } };
        for (const LoopCase& loop : cases) {
            std::unique_ptr<CDbx> engine = EngineWith(loop.chunks);
            engine->SortLinks();
            engine->FindChainHeads();
            EXPECT_EQ(engine->loopCount(), loop.loops) << loop.chunks.size() << " chunks";
            EXPECT_EQ(engine->loopChunkCount(), loop.chunksInLoops) << loop.chunks.size() << " chunks";
        }
    }

    TEST(AnalysisTest, KeepsEveryHeadPastTheFirstEightThousand)
    {
        std::vector<Link> chunks;
        // With 0 as its next, each chunk is a head of its own. Offsets start at 528, so no chunk
        // lies at 0, the value that the links hold; the last is 528 + 9'999 * 528 = 5'280'000.
        for (uint32_t i = 0; i < 10'000; ++i) {
            chunks.push_back({ 528 + i * 528, 0 });
        }
        std::vector<uint32_t> heads = Heads(chunks);
        ASSERT_EQ(heads.size(), 10'000u);
        EXPECT_EQ(heads.back(), 528u * 10'000);
    }

    TEST(AnalysisTest, SortsOnlyTheLinksAndReportsOneStepPerChunk)
    {
        std::vector<Link> chunks = { { 100, 1156 }, { 628, 0 }, { 1156, 0 }, { 1684, 628 } };
        std::unique_ptr<CDbx> engine = EngineWith(chunks);
        RecordingOwner owner;
        // The owner is set before the sort, so that a call made by the sort would be recorded and
        // fail the check below.
        engine->SetOwner(&owner);
        engine->SortLinks();
        EXPECT_TRUE(owner.calls.empty()) << "the sort reports nothing";
        engine->FindChainHeads();
        EXPECT_EQ(std::vector<uint32_t>(engine->chunkOffsets().begin(), engine->chunkOffsets().end()),
            (std::vector<uint32_t> { 100, 628, 1156, 1684 }));
        // The offsets keep their places while the links move, so after the sort a link no longer
        // stands beside the chunk it came from: 1156 was recorded with 100 and now stands at the
        // index of 1684.
        EXPECT_EQ(std::vector<uint32_t>(engine->chunkLinks().begin(), engine->chunkLinks().end()),
            (std::vector<uint32_t> { 0, 0, 628, 1156 }));
        EXPECT_EQ(owner.calls, (std::vector<std::string> { "range 0 4", "pos 1", "pos 2", "pos 3", "pos 4" }));
        EXPECT_EQ(std::vector<uint32_t>(engine->heads().begin(), engine->heads().end()),
            (std::vector<uint32_t> { 100, 1684 }));
    }

    TEST(AnalysisTest, NoChunksGiveAnEmptyRangeAndNoPosition)
    {
        std::unique_ptr<CDbx> engine = EngineWith({});
        RecordingOwner owner;
        engine->SetOwner(&owner);
        engine->SortLinks();
        engine->FindChainHeads();
        // The range is reported even when there is nothing to go through, so an owner gets it on
        // each run of this step.
        EXPECT_EQ(owner.calls, std::vector<std::string> { "range 0 0" });
        EXPECT_EQ(engine->headCount(), 0u);
    }

    TEST(AnalysisTest, IsLinkedFindsExactlyTheValuesPresent)
    {
        std::mt19937 random(7);
        std::vector<Link> chunks;
        for (uint32_t i = 0; i < 3'000; ++i) {
            // Links are multiples of 4 from 0 to 15'996. 3'000 draws from 4'000 values must leave
            // gaps, so the search is tried on values that are absent between others that are
            // present.
            chunks.push_back({ i * 4 + 4, static_cast<uint32_t>(random() % 4'000) * 4 });
        }
        chunks.push_back({ 12'004, 0xFFFFFFFCu });
        std::unique_ptr<CDbx> engine = EngineWith(chunks);
        engine->SortLinks();
        std::vector<uint32_t> present;
        for (const Link& chunk : chunks) {
            present.push_back(chunk.next);
        }
        std::sort(present.begin(), present.end());
        // Steps of 2 also ask for values such as 2 and 6, which lie between possible links, and
        // the range ends past 15'996. A plain binary search over a separate sorted copy gives the
        // expected answer.
        for (uint32_t value = 0; value < 16'010; value += 2) {
            ASSERT_EQ(engine->IsLinked(value), std::binary_search(present.begin(), present.end(), value)) << value;
        }
        // The last entry of the sorted table, then a value above all entries, where a search runs
        // to the very end of the table.
        EXPECT_TRUE(engine->IsLinked(0xFFFFFFFCu));
        EXPECT_FALSE(engine->IsLinked(0xFFFFFFFFu));
    }

    // The worker thread has a 1 MiB stack; the sort must fit in it on the link tables that
    // real mailboxes produce.
    struct SortCase {
        const char* name;
        // A function rather than a table, so the 60'000 links are built only when the case runs.
        std::vector<uint32_t> (*links)();
    };

    // All keys are equal. A quicksort that puts equal keys on one side of its pivot splits off one
    // at a time here and recurses as deep as the table is long.
    std::vector<uint32_t> ManyChainEnds()
    {
        return std::vector<uint32_t>(60'000, 0);
    }

    // Order already in place is the worst case for a quicksort that takes its pivot from an end of
    // the range.
    std::vector<uint32_t> AlreadyAscending()
    {
        std::vector<uint32_t> links;
        for (uint32_t i = 1; i <= 60'000; ++i) {
            links.push_back(i * 4);
        }
        return links;
    }

    // Ascending but for the 0 of the chain's end, which stands last and has to move to the very
    // front.
    std::vector<uint32_t> OneLongChain()
    {
        std::vector<uint32_t> links;
        for (uint32_t i = 1; i < 60'000; ++i) {
            links.push_back(100 + i * 528);
        }
        links.push_back(0);
        return links;
    }

    std::vector<uint32_t> Descending()
    {
        std::vector<uint32_t> links = AlreadyAscending();
        std::reverse(links.begin(), links.end());
        return links;
    }

    // Has the signature that pthread_create asks for. The engine is only borrowed; the caller
    // keeps it alive until it has joined the thread.
    void* SortOnThisThread(void* argument)
    {
        static_cast<CDbx*>(argument)->SortLinks();
        return nullptr;
    }

    class SmallStackSort : public ::testing::TestWithParam<SortCase> { };

    TEST_P(SmallStackSort, SortsAscendingWithinAOneMebibyteStack)
    {
        std::vector<uint32_t> links = GetParam().links();
        std::unique_ptr<CDbx> engine = CDbx::Create();
        for (uint32_t link : links) {
            // Only the links matter to the sort, so all chunks are recorded at offset 0.
            engine->RecordChunk(0, link);
        }

        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        // std::thread has no way to set a stack size, hence the pthread calls. A sort that needs
        // more than this would crash the test program rather than fail an expectation.
        pthread_attr_setstacksize(&attributes, 1024 * 1024);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attributes, SortOnThisThread, engine.get()), 0);
        // The join has to come before the links are read below: until then the other thread may
        // still be sorting them.
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);

        std::sort(links.begin(), links.end());
        EXPECT_TRUE(std::equal(links.begin(), links.end(), engine->chunkLinks().begin()));
    }

    INSTANTIATE_TEST_SUITE_P(LinkTables, SmallStackSort,
        ::testing::Values(SortCase { "ManyChainEnds", ManyChainEnds },
            SortCase { "AlreadyAscending", AlreadyAscending }, SortCase { "OneLongChain", OneLongChain },
            SortCase { "Descending", Descending }),
        CaseName());

    // Links as a mailbox gives them: ascending along its chains, broken by chain ends, a link
    // far ahead now and then, jumps back and repeats; and the same with a third of them
    // out of order.
    TEST(AnalysisTest, SortOrdersMostlyAscendingLinks)
    {
        for (uint32_t every : { 7u, 3u }) {
            std::mt19937 random(5);
            std::vector<uint32_t> links;
            for (uint32_t i = 0; i < 100'000; ++i) {
                uint32_t link = 0x24BC + 528 * i;
                // Drawn for each link, used or not, so both rounds go through the same sequence of
                // random numbers.
                auto draw = static_cast<uint32_t>(random());
                // Only one link in `every` is up for change; the others get 5 and keep their
                // ascending value, as does a draw of 4.
                switch (i % every == 0 ? draw % 5 : 5) {
                case 0:
                    link = 0;
                    break;
                case 1:
                    // The top three bits of the draw give 0 to 7, so the link lies between
                    // 0xFFFFFFE0 and 0xFFFFFFFC.
                    link = 0xFFFFFFFCu - 4 * (draw >> 29);
                    break;
                case 2:
                    // % binds tighter than &: the remainder is at most the link itself and is then
                    // rounded down to a multiple of 4, which gives a jump back.
                    link = (draw >> 3) % (link + 1) & ~3u;
                    break;
                case 3:
                    // The first link is up for change too, and then there is no earlier one to
                    // repeat.
                    link = links.empty() ? 0 : links.back();
                    break;
                default:
                    break;
                }
                links.push_back(link);
            }
            std::unique_ptr<CDbx> engine = CDbx::Create();
            for (uint32_t link : links) {
                engine->RecordChunk(0, link);
            }
            engine->SortLinks();
            std::sort(links.begin(), links.end());
            EXPECT_TRUE(std::equal(links.begin(), links.end(), engine->chunkLinks().begin())) << "every " << every;
        }
    }

    TEST(AnalysisTest, SortOrdersRandomValuesAsUnsigned)
    {
        std::mt19937 random(11);
        std::vector<uint32_t> links(200'000);
        for (uint32_t& link : links) {
            // Clearing the low two bits keeps the values multiples of 4. About half have the top
            // bit set, and a signed comparison would put those first.
            link = static_cast<uint32_t>(random()) & ~3u;
        }
        std::unique_ptr<CDbx> engine = CDbx::Create();
        for (uint32_t link : links) {
            engine->RecordChunk(0, link);
        }
        engine->SortLinks();
        std::sort(links.begin(), links.end());
        EXPECT_TRUE(std::equal(links.begin(), links.end(), engine->chunkLinks().begin()));
    }

} // namespace
} // namespace vantrel::testing
