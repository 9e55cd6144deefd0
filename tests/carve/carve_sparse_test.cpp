// An image past 4 GiB, on the real file system: a sparse file (its holes cost no disk) with
// one mailbox beyond 2 GiB and one beyond 4 GiB, at places aligned to sectors only.
#include "carve/carve_fixture.h"
#include "support/mailbox_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    constexpr int64_t kPastTwo = (int64_t { 1 } << 31) + 3 * 512;
    // Cut to 32 bits this would be 2,560, so a carve that loses the high bits reports the wrong
    // shift.
    constexpr int64_t kPastFour = (int64_t { 1 } << 32) + 5 * 512;
    // The 1 MiB past 4 GiB leaves room for the second mailbox, so writing it does not grow the
    // file.
    constexpr uint64_t kImageSize = (uint64_t { 1 } << 32) + (1u << 20);

    // Nine chunks: 2,400 bytes need 5, 1,300 need 3, and the broken message is 1. The second chain
    // runs backwards from 20'000 to 6000, yet its head is 9000, so by ascending heads 1024, 9000
    // and 30'000 the messages get indexes 0, 1 and 2.
    model::Bytes SmallMailbox(unsigned seed)
    {
        MailboxBuilder box(40'000);
        box.Chain(Consecutive(1024, 5), MessageText(2400, seed));
        box.Chain({ 9000, 20'000, 6000 }, MessageText(1300, seed + 1));
        box.Chunk(30'000, 31'000, "broken " + std::to_string(seed)); // names a place that holds no chunk
        return box.Bytes();
    }

    void WriteAt(const fs::path& path, int64_t at, const model::Bytes& bytes)
    {
        // Opening with in as well as out keeps the contents; out alone would truncate the file and
        // lose its size and the first mailbox.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(at);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(file.good());
    }

    TEST(CarveSparseImage, MailboxesBeyondTwoAndFourGiBComeBack)
    {
        TempFolder folder;
        fs::path image = folder / "disk.img";
        std::ofstream(image).close();
        fs::resize_file(image, kImageSize);
        WriteAt(image, kPastTwo, SmallMailbox(1));
        // Seed 5 also uses 6, clear of the 1 and 2 above, so no message counts as a copy and both
        // groups write all their files.
        WriteAt(image, kPastFour, SmallMailbox(5));
        ASSERT_EQ(fs::file_size(image), kImageSize);

        GroupLog log;
        CarveRequest request { image.string(), (folder / "out").string(), "", folder.Path().string() };
        fs::create_directory(folder / "out");
        CarveResult result = CarveRun().Run(request, log);
        ASSERT_EQ(result.status, CarveStatus::Finished);
        EXPECT_EQ(result.imageSize, kImageSize);
        // The zeros of the holes form no group, since a chunk header must hold 512 in its second
        // field.
        ASSERT_EQ(result.groups.size(), 2u);
        for (int64_t shift : { kPastTwo, kPastFour }) {
            unsigned seed = shift == kPastTwo ? 1 : 5;
            const GroupReport& group = result.groups[shift == kPastTwo ? 0 : 1];
            EXPECT_EQ(group.shift, shift);
            EXPECT_TRUE(group.signature);
            EXPECT_EQ(group.chunks, 9u);
            EXPECT_EQ(group.complete, 2u);
            EXPECT_EQ(group.incomplete, 1u);
            // For the first mailbox this is disk.img@+0x80000600.
            fs::path out = folder / "out" / ("disk.img@" + ShiftName(shift));
            EXPECT_EQ(ReadFile(out / "mail_0.eml"), MessageText(2400, seed));
            EXPECT_EQ(ReadFile(out / "mail_1.eml"), MessageText(1300, seed + 1));
            // The broken message still gets a file, with the data up to the break, because its
            // group has complete messages.
            EXPECT_EQ(ReadFile(out / "mail_2.eml"), "broken " + std::to_string(seed));
        }
    }

} // namespace
} // namespace vantrel::testing
