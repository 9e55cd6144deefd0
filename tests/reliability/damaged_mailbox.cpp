/*
 * Builds a mailbox image from a seed: it picks a size, lays down chains of chunks holding message
 * text, then overwrites links, fields and bits. Random choices come from one generator started
 * with the seed, so adding or moving a draw changes the ones after it. The chains come before the
 * damage because the damage picks its targets from the chunks they recorded.
 */
#include "reliability/damaged_mailbox.h"

#include "support/mailbox_builder.h"

#include <random>

namespace vantrel::testing {
namespace {

    constexpr uint32_t kStep = 32'768;
    constexpr size_t kMegabyte = 1024 * 1024;

    class Damager {
    public:
        explicit Damager(uint32_t seed)
            : random_(seed)
            , seed_(seed)
        {
        }

        std::vector<unsigned char> Build()
        {
            // One in ten spans a megabyte or more, so that the windows cannot all come
            // from one read of the file.
            size_t windows = seed_ % 10 == 0 ? 28 + Pick(40) : Pick(4);
            // The smallest size, 32,792 bytes, is one step and 24 bytes more.
            size_t size = 32'792 + windows * kStep + EndRemainder();
            box_.Resize(size);
            size_t messages = 1 + Pick(10);
            for (size_t m = 0; m < messages; ++m) {
                AddChain(m);
            }
            for (size_t d = Pick(8); d > 0; --d) {
                Damage();
            }
            // One mailbox in five is cut off at a random length. Adding 1 keeps at least one byte.
            if (Pick(5) == 0) {
                box_.Resize(Pick(box_.Bytes().size()) + 1);
            }
            return box_.Bytes();
        }

    private:
        // Gives 0 to below - 1, and 0 for an empty range, where the remainder would divide by
        // zero.
        size_t Pick(size_t below) { return below == 0 ? 0 : random_() % below; }

        size_t EndRemainder()
        {
            // Ends around the edges of a chunk: 528 bytes hold its 16-byte header and 512 data
            // bytes, 527 are one short.
            static constexpr size_t kEnds[] = { 0, 1, 2, 3, 4, 5, 24, 527, 528, 4096 };
            return Pick(3) == 0 ? Pick(kStep) : kEnds[Pick(std::size(kEnds))];
        }

        // Mostly anywhere on a multiple of 4; often right at a window seam.
        size_t Place()
        {
            // Leaves room for a chunk's header before the end of the file.
            size_t limit = box_.Bytes().size() - 16;
            if (Pick(3) == 0) {
                static constexpr int kAroundSeam[] = { -528, -20, -16, -12, -8, -4, 0, 4, 8 };
                size_t seam = kStep * (1 + Pick(limit / kStep + 1));
                if (limit > kMegabyte && Pick(2) == 0) {
                    seam = kMegabyte * (1 + Pick(limit / kMegabyte));
                }
                // A negative distance wraps when cast to size_t, and the addition wraps it back:
                // 32,768 with -16 gives 32,752.
                size_t at = seam + static_cast<size_t>(kAroundSeam[Pick(std::size(kAroundSeam))]);
                return std::min(at, limit) & ~size_t { 3 };
            }
            return (16 + Pick(limit - 16)) & ~size_t { 3 };
        }

        void AddChain(size_t index)
        {
            size_t count = 1 + Pick(6);
            std::vector<size_t> places;
            for (size_t c = 0; c < count; ++c) {
                // One in three later chunks follows directly on the one before it; the others land
                // anywhere, even over an earlier chunk.
                places.push_back(Pick(3) == 0 && !places.empty() ? places.back() + kChunk : Place());
            }
            size_t piece = Pick(4) == 0 ? 1 + Pick(512) : 512;
            // Long enough that every chunk gets data, the last one at least a byte: three chunks
            // of 512 carry 1025 to 1536 bytes.
            std::string text = MessageText(piece * (count - 1) + 1 + Pick(piece), seed_ * 31 + unsigned(index));
            box_.Chain(places, text, piece);
            chunks_.insert(chunks_.end(), places.begin(), places.end());
        }

        // Needs a recorded chunk, which Build ensures by adding at least one chain before any
        // damage.
        uint32_t Chunk() { return static_cast<uint32_t>(chunks_[Pick(chunks_.size())]); }

        uint32_t GarbageLink()
        {
            switch (Pick(5)) {
            case 0:
                return 0x80000000u + static_cast<uint32_t>(Pick(0x7FFFFFFF)) * 4;
            case 1:
                return static_cast<uint32_t>(box_.Bytes().size() - Pick(600));
            case 2:
                // One to three bytes past a chunk's start, so the link is unaligned when the chunk
                // is not.
                return Chunk() + 1 + static_cast<uint32_t>(Pick(3));
            default:
                return static_cast<uint32_t>(Pick(box_.Bytes().size() + 1000));
            }
        }

        void Damage()
        {
            std::vector<unsigned char>& bytes = box_.Bytes();
            uint32_t at = Chunk();
            switch (Pick(7)) {
            case 0:
                box_.Put32(at + 12, Chunk());
                break; // merge into, or loop back to, a chunk
            case 1:
                box_.Put32(at + 12, GarbageLink());
                break;
            case 2:
                box_.Put32(at + 8, Pick(2) == 0 ? 0 : 513);
                break; // empty, or refused
            case 3:
                box_.Put32(at + 4, 511);
                break;
            case 4: { // an unaligned chunk, linked in
                // Place gives a multiple of 4, so adding 1 to 3 always makes the offset unaligned.
                uint32_t odd = static_cast<uint32_t>(Place()) + 1 + static_cast<uint32_t>(Pick(3));
                box_.Chunk(odd, Pick(2) == 0 ? 0 : Chunk(), MessageText(1 + Pick(512), seed_ + at));
                box_.Put32(at + 12, odd);
                break;
            }
            // Takes two of the seven draws and flips a single bit anywhere in the file.
            default:
                bytes[Pick(bytes.size())] ^= static_cast<unsigned char>(1u << Pick(8));
                break;
            }
        }

        std::mt19937 random_;
        uint32_t seed_;
        MailboxBuilder box_;
        std::vector<size_t> chunks_;
    };

} // namespace

std::vector<unsigned char> DamagedMailbox(uint32_t seed)
{
    return Damager(seed).Build();
}

} // namespace vantrel::testing
