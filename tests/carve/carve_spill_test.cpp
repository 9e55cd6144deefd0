// The sort's temporary files on the real file system: no name leads to them while they are
// open, so that no way of ending a carve leaves one behind.
#include "carve/candidate_sorter.h"
#include "carve/carve_run.h"
#include "support/mailbox_builder.h"
#include "support/platform.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel::testing {
namespace {

    constexpr uint64_t kSpilling = 512; // 16 records a run

    TEST(CarveSpill, RunsComeBackSortedAndHaveNoNameWhileOpen)
    {
        TempFolder spill;
        {
            CandidateSorter sorter(PlatformFiles(), spill.Path().string(), kSpilling);
            for (uint32_t i = 0; i < 100; ++i) {
                ASSERT_TRUE(sorter.Add(CarveRecord { int64_t { i % 3 } * 512, 100'000 - 4 * i, i }));
            }
            ASSERT_TRUE(sorter.Finish());
            EXPECT_GT(sorter.Runs(), 1u);
            if (Missing(Feature::NamelessFiles).empty()) {
                EXPECT_EQ(spill.List(), std::vector<std::string> {}) << "a spilled run has a name";
            }
            std::vector<CarveRecord> seen;
            uint32_t groups = 0;
            ASSERT_TRUE(sorter.ForEachGroup([](int64_t) { return true; },
                [&](const CandidateSorter::Group& group) {
                    ++groups;
                    seen.insert(seen.end(), group.records.begin(), group.records.end());
                    return true;
                }));
            EXPECT_EQ(groups, 3u);
            ASSERT_EQ(seen.size(), 100u);
            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
            EXPECT_EQ(seen.front().next, 99u); // shift 0, lowest selfOffset
            EXPECT_EQ(seen.back().next, 2u); // shift 1,024, highest selfOffset
        }
        EXPECT_EQ(spill.List(), std::vector<std::string> {});
    }

    // Ends the process as a kill from outside would, while the sort's runs are open.
    class KillAtFirstGroup final : public CarveObserver {
    public:
        void GroupEnded(const GroupReport& /*group*/) override { KillThisProcess(); }
    };

    class GroupCount final : public CarveObserver {
    public:
        void GroupEnded(const GroupReport& /*group*/) override { ++groups; }
        uint32_t groups = 0;
    };

    // One mailbox of 30 chunks in an image; a budget of 512 bytes spills its sort.
    struct SpillingCarve {
        SpillingCarve()
        {
            std::filesystem::create_directory(folder / "tmp");
            std::filesystem::create_directory(folder / "out");
            MailboxBuilder box(40'000);
            box.Chain(Consecutive(1024, 30), MessageText(30 * 512, 1));
            box.Save(folder / "disk.img");
        }

        CarveResult Run(CarveObserver& observer) const
        {
            CarveRequest request { (folder / "disk.img").string(), (folder / "out").string(), "",
                (folder / "tmp").string(), kSpilling };
            return CarveRun().Run(request, observer);
        }

        TempFolder folder;
    };

    TEST(CarveSpill, AFinishedCarveLeavesNoTemporaryFile)
    {
        SpillingCarve carve;
        GroupCount observer;
        CarveResult result = carve.Run(observer);
        EXPECT_EQ(result.status, CarveStatus::Finished);
        EXPECT_GT(result.spillRuns, 1u);
        EXPECT_EQ(observer.groups, 1u);
        EXPECT_EQ(ReadFile(carve.folder / "out/disk.img@+0x0/mail_0.eml"), MessageText(30 * 512, 1));
        EXPECT_EQ(ListFolder(carve.folder / "tmp"), std::vector<std::string> {});
    }

    TEST(CarveSpill, AKilledCarveLeavesNoTemporaryFile)
    {
        if (std::string missing = Missing(Feature::KilledChild); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        SpillingCarve carve;
        bool killed = KilledInChild([&carve] {
            KillAtFirstGroup observer;
            carve.Run(observer);
        });
        EXPECT_TRUE(killed) << "the carve ended before its first group";
        EXPECT_EQ(ListFolder(carve.folder / "tmp"), std::vector<std::string> {});
    }

} // namespace
} // namespace vantrel::testing
