// A crafted file whose chunk headers lie 16 bytes apart, each inside the data block of the
// one before, holds more headers than the chunk tables: the scan stops recording at their
// capacity, says so, and the run completes.
#include "reliability/memory_run.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vantrel::testing {
namespace {

    constexpr uint32_t kFirst = 16;
    constexpr uint32_t kExtra = 1000; // headers beyond what the tables hold

    // Header j lies at 16 + 16j and names the next one; the last ends the chain. Each data
    // block's first byte is the low byte of the next header's offset.
    std::vector<unsigned char> CraftedMailbox(uint32_t headers)
    {
        uint64_t last = kFirst + uint64_t { 16 } * (headers - 1);
        std::vector<unsigned char> bytes(last + 528, 0);
        uint32_t signature = 0xFE12ADCFu;
        std::memcpy(bytes.data(), &signature, 4);
        for (uint32_t j = 0; j < headers; ++j) {
            uint32_t at = kFirst + 16 * j;
            uint32_t header[4] = { at, 512, 1, j + 1 == headers ? 0 : at + 16 };
            std::memcpy(bytes.data() + at, header, sizeof header);
        }
        return bytes;
    }

    TEST(FullTables, ScanStopsRecordingAtCapacityAndTheRunCompletes)
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "140 MiB and 8 million chunks take minutes under the sanitizers; the plain build runs it";
#endif
        const uint32_t headers = CDbx::kChunkCapacity + kExtra;
        MemoryRun run(CraftedMailbox(headers));
        ASSERT_TRUE(run.engine);
        run.Scan();
        const CDbx& engine = *run.engine;
        ASSERT_EQ(engine.chunkCount(), CDbx::kChunkCapacity);
        EXPECT_TRUE(engine.tablesFull());
        EXPECT_EQ(engine.chunkOffsets()[0], kFirst);
        EXPECT_EQ(engine.chunkOffsets()[CDbx::kChunkCapacity - 1], kFirst + 16 * (CDbx::kChunkCapacity - 1));
        EXPECT_EQ(engine.chunkLinks()[CDbx::kChunkCapacity - 1], kFirst + 16 * CDbx::kChunkCapacity);

        run.Analyse();
        ASSERT_EQ(engine.headCount(), 1u);
        EXPECT_EQ(engine.heads()[0], kFirst);
        run.Extract();
        EXPECT_EQ(engine.recoveredCount(), 1u);
        // The chain runs on through the headers that were not recorded, to the last one.
        const std::vector<unsigned char>* message = run.files.Find(OutPath(0));
        ASSERT_NE(message, nullptr);
        ASSERT_EQ(message->size(), headers);
        for (uint32_t j = 0; j < headers; j += 997) {
            ASSERT_EQ((*message)[j], static_cast<unsigned char>(kFirst + 16 * (j + 1))) << "chunk " << j;
        }
        EXPECT_EQ(message->back(), 0) << "the last block is empty";
        run.ExpectMailboxSafe();
    }

    // Just below capacity the flag stays down: it tells only of chunks that were dropped.
    TEST(FullTables, SmallerCraftedFileFitsAndLeavesTheFlagDown)
    {
        MemoryRun run(CraftedMailbox(100'000));
        RunResult result = run.All();
        EXPECT_EQ(result.chunkCount, 100'000u);
        EXPECT_FALSE(result.tablesFull);
        EXPECT_EQ(result.recoveredCount, 1u);
    }

    // The flag belongs to one scan: an engine whose tables filled up scans the next mailbox
    // with the flag down again.
    TEST(FullTables, ANewScanStartsWithTheFlagDown)
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the full crafted file takes minutes under the sanitizers; the plain build runs it";
#endif
        MemoryRun run(CraftedMailbox(CDbx::kChunkCapacity + kExtra));
        run.files.AddFile("small.dbx", CraftedMailbox(3'000));
        run.Scan();
        ASSERT_TRUE(run.engine->tablesFull());
        run.engine->CloseInput();
        ASSERT_TRUE(run.engine->ScanFile("small.dbx"));
        EXPECT_EQ(run.engine->chunkCount(), 3'000u);
        EXPECT_FALSE(run.engine->tablesFull());
        run.engine->CloseInput();
    }

} // namespace
} // namespace vantrel::testing
