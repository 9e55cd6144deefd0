// Every hostile family read at two scales under a counting allocator: the most memory held at
// once, and all the bytes ever asked for (a reader that copies what it has read again and again
// asks for far more than it holds), may grow with the message and no faster.

#include "mail/hostile_mail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

struct Counts {
    size_t live = 0;
    size_t peak = 0;
    size_t asked = 0;
};

Counts counts;

// Each block carries its size ahead of it, so that a delete knows what it gives back.
constexpr size_t kHeader = alignof(std::max_align_t);

void* Take(size_t size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr)
        throw std::bad_alloc();
    *reinterpret_cast<size_t*>(block) = size;
    counts.live += size;
    counts.asked += size;
    counts.peak = std::max(counts.peak, counts.live);
    return block + kHeader;
}

void Give(void* pointer) noexcept
{
    if (pointer == nullptr)
        return;
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    counts.live -= *reinterpret_cast<size_t*>(block);
    std::free(block);
}

} // namespace

void* operator new(size_t size)
{
    return Take(size);
}
void* operator new[](size_t size)
{
    return Take(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Take(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* pointer) noexcept
{
    Give(pointer);
}
void operator delete[](void* pointer) noexcept
{
    Give(pointer);
}
void operator delete(void* pointer, size_t) noexcept
{
    Give(pointer);
}
void operator delete[](void* pointer, size_t) noexcept
{
    Give(pointer);
}

namespace vantrel::testing {

void PrintTo(const HostileFamily& family, std::ostream* os)
{
    *os << family.name;
}

namespace {

    struct Use {
        size_t message = 0;
        size_t peak = 0;
        size_t asked = 0;
    };

    Use Read(const HostileFamily& family, size_t scale)
    {
        const std::string message = family.make(scale);
        const Counts before = counts;
        counts.peak = counts.live;
        counts.asked = 0;
        const uint64_t made = ReadAsTheToolsDo(message);
        Use use { message.size(), counts.peak - before.live, counts.asked };
        counts.peak = std::max(counts.peak, before.peak);
        EXPECT_GT(made, 0u);
        return use;
    }

    class HostileMemory : public ::testing::TestWithParam<HostileFamily> { };

    TEST_P(HostileMemory, GrowsNoFasterThanTheMessage)
    {
        constexpr size_t kGrowth = 4;
        const HostileFamily& family = GetParam();
        const Use small = Read(family, family.scale);
        const Use large = Read(family, family.scale * kGrowth);
        const double sizeRatio = static_cast<double>(large.message) / static_cast<double>(small.message);
        // Room for the fixed costs of a read and for a string that doubles once more.
        constexpr size_t kSlack = 256 * 1024;
        EXPECT_LE(large.peak, static_cast<size_t>(2.0 * sizeRatio * static_cast<double>(small.peak)) + kSlack)
            << "held " << small.peak << " bytes for " << small.message << ", then " << large.peak << " for "
            << large.message;
        EXPECT_LE(large.asked, static_cast<size_t>(2.0 * sizeRatio * static_cast<double>(small.asked)) + kSlack)
            << "asked for " << small.asked << " bytes for " << small.message << ", then " << large.asked << " for "
            << large.message;
        // Whatever the growth, what is held at once stays within a few copies of the message.
        EXPECT_LE(large.peak, 24 * large.message + kSlack) << "held " << large.peak << " for " << large.message;
    }

    INSTANTIATE_TEST_SUITE_P(Mail, HostileMemory, ::testing::ValuesIn(HostileFamilies()),
        [](const ::testing::TestParamInfo<HostileFamily>& family) { return std::string(family.param.name); });

} // namespace
} // namespace vantrel::testing
