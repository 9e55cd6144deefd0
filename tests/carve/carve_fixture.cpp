/*
 * Builds the byte images the carve tests run on, all derived from a seed so that a failing seed
 * can be run again. GeneratedImage starts from noise, lays one to four damaged mailboxes over it,
 * whole or in pieces, and ends with forged chunk headers. Later writes overwrite earlier ones, so
 * mailboxes can damage each other and the forged headers are never covered by a mailbox.
 */
#include "carve/carve_fixture.h"

#include "reliability/damaged_mailbox.h"

#include <random>

namespace vantrel::testing {
namespace {

    constexpr uint64_t kSector = 512;

    // Little-endian: 512 becomes the bytes 00 02 00 00. The caller keeps at + 4 within the image.
    void Put32(model::Bytes& image, uint64_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            image[at + i] = static_cast<unsigned char>(value >> (8 * i));
        }
    }

    // Headers that pass the field checks: some of them at a shift that is aligned, some
    // naming chunks of the mailboxes, some not aligned at all.
    void AddLookalikes(model::Bytes& image, std::mt19937& engine)
    {
        auto random = [&engine] { return static_cast<uint32_t>(engine()); };
        uint32_t count = random() % 40;
        for (uint32_t i = 0; i < count; ++i) {
            // Headers are looked for at multiples of 4; the 64 bytes kept free leave room for the
            // 16 written here.
            uint64_t at = (random() % (image.size() - 64)) & ~uint64_t { 3 };
            uint32_t self = random() % 3 == 0 ? static_cast<uint32_t>(at % (1u << 20)) : random();
            if (random() % 2 == 0) {
                // Sharing the low 9 bits with the position makes the shift a multiple of 512: at
                // 5000 these bits are 392, and 392 + 3 * 512 = 1928 gives shift 3072.
                self = static_cast<uint32_t>(at & 511) + (random() % 2048) * 512; // an aligned shift
            }
            Put32(image, at, self);
            Put32(image, at + 4, 512);
            Put32(image, at + 8, 1 + random() % 512);
            Put32(image, at + 12, random() % 3 == 0 ? 0 : (random() & ~3u) % (1u << 21));
        }
    }

} // namespace

model::Bytes NoiseBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    model::Bytes bytes(size);
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    return bytes;
}

// Overwrites what is there; a gap between the old end and `at` is filled with zeros.
void Place(model::Bytes& image, uint64_t at, const model::Bytes& part)
{
    if (image.size() < at + part.size()) {
        image.resize(at + part.size());
    }
    std::copy(part.begin(), part.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

model::Bytes GeneratedImage(uint32_t seed)
{
    std::mt19937 engine(seed);
    auto random = [&engine] { return static_cast<uint32_t>(engine()); };
    model::Bytes image = NoiseBytes((256 + random() % 768) * 1024, seed);
    uint32_t mailboxes = 1 + random() % 4;
    for (uint32_t m = 0; m < mailboxes; ++m) {
        // With m below 4, seed * 7 + m never repeats between seeds.
        model::Bytes mailbox = DamagedMailbox(seed * 7 + m);
        uint64_t sectors = image.size() / kSector;
        if (random() % 3 != 0) {
            Place(image, (random() % sectors) * kSector, mailbox);
            continue;
        }
        // Cut into fragments of whole sectors, each put somewhere else.
        for (uint64_t from = 0; from < mailbox.size();) {
            // Whole sectors keep the shifts aligned: a piece from 1024 put at 5120 has its chunks
            // at shift 4096.
            uint64_t length = std::min<uint64_t>(mailbox.size() - from, (1 + random() % 64) * kSector);
            model::Bytes piece(mailbox.begin() + static_cast<std::ptrdiff_t>(from),
                mailbox.begin() + static_cast<std::ptrdiff_t>(from + length));
            Place(image, (random() % sectors) * kSector, piece);
            from += length;
        }
    }
    AddLookalikes(image, engine);
    return image;
}

} // namespace vantrel::testing
