// The carve when the file system fails it: results are honest, temporary files go, the
// image is never changed.
#include "carve/carve_fixture.h"
#include "support/case_name.h"
#include "support/mailbox_builder.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel::testing {
namespace {

    // Two mailboxes, 22 chunks in 7 messages; the second at 5 MiB, in the scan's second read.
    model::Bytes TwoMailboxes()
    {
        MailboxBuilder box(40'000);
        // The two mailboxes use different text seeds, so no message of one repeats a message of
        // the other. A repeat would count as a copy and not be written, and the 7 files of the
        // fault-free case would not come out.
        box.Chain(Consecutive(1024, 3), MessageText(1500, 1));
        box.Chain(Consecutive(4096, 2), MessageText(900, 2));
        box.Chain({ 9000 }, MessageText(200, 3));
        box.Chain(Consecutive(12'000, 10), MessageText(5000, 7));
        model::Bytes image = box.Bytes();
        MailboxBuilder other(40'000);
        other.Chain(Consecutive(1024, 3), MessageText(1500, 4));
        other.Chain(Consecutive(4096, 2), MessageText(900, 5));
        other.Chain({ 9000 }, MessageText(200, 6));
        // 10'240 * 512 is a whole number of sectors, so the second group's shift is aligned. Place
        // fills the gap after the first mailbox with zeros.
        Place(image, 10'240 * 512, other.Bytes());
        return image;
    }

    // One row of the table: a fault to set on the file system, and what the carve must then
    // report, with the counts summed over all groups.
    struct FaultCase {
        std::string name;
        std::function<void(MemoryFiles&)> fault;
        uint64_t budget;
        CarveStatus status;
        uint32_t written; // message files in all groups
        uint32_t failed;
        bool unreadable;
    };

    // GoogleTest picks this up to print the case's name in a failure instead of the struct's raw
    // bytes.
    void PrintTo(const FaultCase& test, std::ostream* out)
    {
        *out << test.name;
    }

    class CarveFaults : public ::testing::TestWithParam<FaultCase> { };

    TEST_P(CarveFaults, AreReportedAndLeaveNoTemporaryFile)
    {
        const FaultCase& test = GetParam();
        model::Bytes image = TwoMailboxes();
        MemoryFiles files;
        files.AddFile(kImagePath, image);
        // Set after the image is added, so the setup itself runs without the fault.
        test.fault(files);
        GroupLog log;
        // Temporary files get a folder apart from the output, so the prefix check below can tell a
        // leftover from a message file.
        CarveRequest request { kImagePath, "out", "", "tmp", test.budget };
        CarveResult result = CarveRun(files).Run(request, log);
        EXPECT_EQ(result.status, test.status);
        uint32_t written = 0;
        uint32_t failed = 0;
        for (const GroupReport& group : result.groups) {
            written += group.written;
            failed += group.failed;
        }
        EXPECT_EQ(written, test.written);
        EXPECT_EQ(failed, test.failed);
        EXPECT_EQ(result.unreadableBytes != 0, test.unreadable);
        for (const std::string& path : files.Paths()) {
            EXPECT_NE(path.rfind("tmp/", 0), 0u) << path << " was left behind";
        }
        EXPECT_EQ(files.OpenCount(), 0u);
        EXPECT_FALSE(files.inputOpenedForWriting);
        EXPECT_TRUE(*files.Find(kImagePath) == image);
    }

    constexpr uint64_t kBudget = 512ull << 20;
    constexpr uint64_t kSpilling = 512; // 16 records a run: the 22 chunks spill

    // The first mailbox has 4 messages, the second 3. With 2,500 bytes of disk the files of 1,500
    // and 900 bytes fit; the 100 bytes left are too few even for the smallest other message, 200
    // bytes, so 5 fail. A failed spill ends the carve before any message file, hence 0 and 0.
    // Messages in the unreadable mailbox are not found at all, so they are missing from both
    // counts.
    INSTANTIATE_TEST_SUITE_P(Table, CarveFaults,
        ::testing::Values(FaultCase { "NoFault", [](MemoryFiles&) {}, kBudget, CarveStatus::Finished, 7, 0, false },
            FaultCase { "MessageFileRefused",
                [](MemoryFiles& files) {
                    // Must match the path the carve builds, shift name included, or nothing is
                    // refused and 7 files are written.
                    files.faults.failOutputOpen.insert("out/" + kImagePath + "@+0x0/" + MessageFileName(1));
                },
                kBudget, CarveStatus::Finished, 6, 1, false },
            FaultCase { "DiskFullAfterTwoFiles", [](MemoryFiles& files) { files.faults.diskSpace = 1500 + 1000; },
                kBudget, CarveStatus::Finished, 2, 5, false },
            FaultCase { "SpillCannotBeWritten", [](MemoryFiles& files) { files.faults.diskSpace = 0; }, kSpilling,
                CarveStatus::SpillFailed, 0, 0, false },
            FaultCase { "SecondMailboxUnreadable",
                [](MemoryFiles& files) { files.faults.badOffset = 10'240 * 512 + 100; }, kBudget, CarveStatus::Finished,
                4, 0, true }),
        CaseName());

    // A stop during the scan ends the carve: nothing is written, nothing is claimed.
    TEST(CarveStop, AStopDuringTheScanWritesNothing)
    {
        MemoryFiles files;
        files.AddFile(kImagePath, TwoMailboxes());
        std::stop_source stop;
        // Tying the stop to the second file system call makes it arrive at the same point in every
        // run, without threads or timing.
        files.onCall = [&stop](uint64_t call) {
            if (call == 2) {
                stop.request_stop();
            }
        };
        GroupLog log;
        CarveResult result = CarveRun(files).Run({ kImagePath, "out", "", "tmp" }, log, stop.get_token());
        EXPECT_EQ(result.status, CarveStatus::Stopped);
        EXPECT_TRUE(result.groups.empty());
        EXPECT_EQ(files.Paths(), std::vector<std::string> { kImagePath });
    }

} // namespace
} // namespace vantrel::testing
