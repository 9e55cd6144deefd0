// The carve against a plain model of a carve, on generated images that differ from seed
// to seed: every group, every message file byte for byte; with a tiny memory budget too,
// which spills the sort to temporary files; and a mailbox given to the carve against a
// mailbox run of it.
#include "carve/carve_fixture.h"
#include "carve/carve_model.h"
#include "reliability/damaged_mailbox.h"
#include "reliability/memory_run.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    constexpr uint32_t kImages = 60;
    constexpr uint64_t kTinyBudget = 512; // 16 records a run

    // With --all every group is written, so every message of the model has its file.
    void ExpectModelGroups(const model::Bytes& image, const MemoryCarve& carve)
    {
        model::CarveGroups expected = model::Carve(image);
        ASSERT_EQ(carve.result.status, CarveStatus::Finished);
        ASSERT_EQ(carve.result.groups.size(), expected.size());
        size_t g = 0;
        for (const auto& [shift, group] : expected) {
            const GroupReport& got = carve.result.groups[g++];
            SCOPED_TRACE("group " + ShiftName(shift));
            ASSERT_EQ(got.shift, shift);
            EXPECT_EQ(got.chunks, group.offsets.size());
            EXPECT_EQ(got.heads, group.heads.size());
            EXPECT_EQ(got.complete, group.complete);
            EXPECT_EQ(got.incomplete, group.heads.size() - group.complete);
            EXPECT_EQ(got.signature, model::SignatureAt(image, shift));
            for (uint32_t i = 0; i < group.messages.size(); ++i) {
                const model::Bytes* file = carve.Message(shift, i);
                ASSERT_NE(file, nullptr) << MessageFileName(i);
                EXPECT_TRUE(*file == group.messages[i].data) << MessageFileName(i);
            }
        }
    }

    // Without --all: exactly the files the model says, copies and groups without a
    // complete message left out.
    void ExpectWrittenFiles(const model::Bytes& image, const MemoryCarve& carve)
    {
        model::CarveGroups expected = model::Carve(image);
        auto written = model::WrittenWithoutAll(image, expected);
        size_t files = 0;
        for (const auto& [shift, group] : expected) {
            for (uint32_t i = 0; i < group.messages.size(); ++i) {
                bool present = carve.Message(shift, i) != nullptr;
                EXPECT_EQ(present, written.count({ shift, i }) == 1) << MemoryCarve::Path(shift, i);
                files += present ? 1 : 0;
            }
        }
        EXPECT_EQ(carve.files.Paths().size(), files + 1) << "no file but the image and the messages remains";
    }

    TEST(CarveDifferential, CarveMatchesThePlainModelOnGeneratedImages)
    {
        uint32_t groups = 0;
        uint32_t copies = 0;
        for (uint32_t seed = 1; seed <= kImages; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            model::Bytes image = GeneratedImage(seed);
            ExpectModelGroups(image, MemoryCarve(image, 512ull << 20, true));
            MemoryCarve carve(image);
            ExpectWrittenFiles(image, carve);
            groups += static_cast<uint32_t>(carve.result.groups.size());
            for (const GroupReport& group : carve.result.groups) {
                copies += group.duplicates;
            }
            if (HasFatalFailure()) {
                return;
            }
        }
        // The images must hold many groups and some copies, or the comparison proves little.
        EXPECT_GT(groups, kImages * 3);
        EXPECT_GT(copies, 0u);
    }

    TEST(CarveDifferential, SpilledSortGivesTheSameCarve)
    {
        uint32_t spilled = 0;
        for (uint32_t seed = 1; seed <= kImages / 3; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            model::Bytes image = GeneratedImage(seed);
            MemoryCarve carve(image, kTinyBudget, true);
            ExpectModelGroups(image, carve);
            spilled += carve.result.spillRuns > 1 ? 1 : 0;
            for (const std::string& path : carve.files.Paths()) {
                EXPECT_TRUE(path == kImagePath || path.rfind("out/", 0) == 0) << path << " was left behind";
            }
            if (HasFatalFailure()) {
                return;
            }
        }
        EXPECT_GT(spilled, kImages / 6) << "the tiny budget must make the sort spill";
    }

    // A mailbox given to the carve: its group at 0 holds exactly a mailbox run's messages.
    TEST(CarveDifferential, GroupAtZeroIsTheMailboxRun)
    {
        uint32_t compared = 0;
        for (uint32_t seed = 1; seed <= 150; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            model::Bytes mailbox = DamagedMailbox(seed);
            MemoryRun run(mailbox);
            RunResult normal = run.All();
            MemoryCarve carve(mailbox, 512ull << 20, true);
            const GroupReport* group = carve.Group(0);
            if (normal.headCount == 0) {
                continue; // too short for a mailbox run to scan
            }
            ASSERT_NE(group, nullptr);
            EXPECT_TRUE(group->signature);
            EXPECT_EQ(group->chunks, normal.chunkCount);
            EXPECT_EQ(group->heads, normal.headCount);
            EXPECT_EQ(group->complete, normal.recoveredCount);
            for (uint32_t i = 0; i < normal.headCount; ++i) {
                ASSERT_NE(carve.Message(0, i), nullptr);
                EXPECT_TRUE(Text(*carve.Message(0, i)) == run.Message(i)) << MessageFileName(i);
            }
            ++compared;
        }
        EXPECT_GT(compared, 100u);
    }

} // namespace
} // namespace vantrel::testing
