// The analysis's heads and sorted links agree with a plain reference on tables of links
// shaped like real mailboxes and like crafted ones.
#include "engine/cdbx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace vantrel::testing {
namespace {

    // Offsets ascend from 0x24BC in steps of 528; `link(i, offsets)` names chunk i's next.
    struct LinkCase {
        // Becomes part of the test's name, where googletest accepts only letters, digits and
        // underscores.
        const char* name;
        uint32_t chunks;
        std::function<uint32_t(uint32_t, const std::vector<uint32_t>&)> link;
    };

    // The result ascends without duplicates, so the expected heads filtered from it are in
    // ascending order too. The largest table ends at 9,404 + 528 * 49,999 = 26,408,876, well
    // within 32 bits.
    std::vector<uint32_t> Offsets(uint32_t count)
    {
        std::vector<uint32_t> offsets(count);
        for (uint32_t i = 0; i < count; ++i) {
            offsets[i] = 0x24BC + 528 * i;
        }
        return offsets;
    }

    // Scatters indexes the same way on every run, as unsigned multiplication wraps by definition.
    // The shift mixes high bits into the low ones, which the `%` in the table below depends on.
    uint32_t Hash(uint32_t i)
    {
        uint32_t x = i * 2654435761u;
        return x ^ (x >> 15);
    }

    // ShortChainsOfFour needs a count divisible by 4, or `o[i + 1]` would run off the end. In
    // MergesAndSelfLinks chunks 3, 4 and 5 all name chunk 3, leaving 4 and 5 as heads.
    // OneCrowdedPrefix keeps the upper 16 bits at 0x1234, beyond every offset, so all chunks are
    // heads. BackwardLinks reaches each chunk once, as 7919 and 30,000 share no factor, so there
    // are none.
    const LinkCase kCases[] = {
        { "AllChainEnds", 50'000, [](uint32_t, const auto&) { return 0u; } },
        { "OneLongChain", 50'000, [](uint32_t i, const auto& o) { return i + 1 < o.size() ? o[i + 1] : 0u; } },
        { "ShortChainsOfFour", 40'000, [](uint32_t i, const auto& o) { return i % 4 == 3 ? 0u : o[i + 1]; } },
        { "TwoInterleavedChains", 30'000, [](uint32_t i, const auto& o) { return i + 2 < o.size() ? o[i + 2] : 0u; } },
        { "MergesAndSelfLinks", 30'000, [](uint32_t i, const auto& o) { return i % 3 == 0 ? o[i] : o[i - i % 3]; } },
        { "LinksIntoNowhere", 30'000, [](uint32_t i, const auto&) { return (Hash(i) & ~3u); } },
        { "OneCrowdedPrefix", 30'000, [](uint32_t i, const auto&) { return 0x12340000u + 4 * (Hash(i) % 16'000); } },
        { "BackwardLinks", 30'000, [](uint32_t i, const auto& o) { return o[(i * 7919u) % o.size()]; } },
    };

    class HeadSearchTest : public ::testing::TestWithParam<LinkCase> { };

    TEST_P(HeadSearchTest, HeadsAreTheChunksNoLinkNames)
    {
        std::unique_ptr<CDbx> engine = CDbx::Create();
        ASSERT_TRUE(engine);
        std::vector<uint32_t> offsets = Offsets(GetParam().chunks);
        std::vector<uint32_t> links;
        for (uint32_t i = 0; i < offsets.size(); ++i) {
            links.push_back(GetParam().link(i, offsets));
            engine->RecordChunk(offsets[i], links.back());
        }

        engine->SortLinks();
        engine->FindChainHeads();

        // The reference keeps duplicates, so a link named by three chunks must also stand three
        // times in the engine's table.
        std::sort(links.begin(), links.end());
        EXPECT_TRUE(std::equal(links.begin(), links.end(), engine->chunkLinks().begin()));
        std::vector<uint32_t> heads;
        std::copy_if(offsets.begin(), offsets.end(), std::back_inserter(heads),
            [&](uint32_t offset) { return !std::binary_search(links.begin(), links.end(), offset); });
        // Both ends are passed, so a missing or surplus head fails as well as a wrong one, and the
        // order must match.
        EXPECT_TRUE(std::equal(heads.begin(), heads.end(), engine->heads().begin(), engine->heads().end()));
        // The first, middle and last chunk probe the edges of the lookup. In OneLongChain the
        // first is not linked and the other two are.
        for (uint32_t offset : { offsets.front(), offsets[offsets.size() / 2], offsets.back() }) {
            EXPECT_EQ(engine->IsLinked(offset), std::binary_search(links.begin(), links.end(), offset));
        }
    }

    INSTANTIATE_TEST_SUITE_P(LinkTables, HeadSearchTest, ::testing::ValuesIn(kCases),
        [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace vantrel::testing
