/*
 * Builds a mailbox group by group and records, next to the bytes, what a recovery of it must find.
 * For each group the texts are drawn first, then a layout turns their chunks into slots, the slots
 * become file positions, and only then are damage, headers and text written, since links need the
 * positions of other chunks. Layout, damage and noise all draw from one random sequence, so
 * adding, dropping or moving a single draw changes every byte after it. The first group that does
 * not fit ends the loop, and noise fills the file up to its exact size.
 */
#include "mkdbx/mailbox_generator.h"

#include "mkdbx/noise_writer.h"
#include "mkdbx/random.h"
#include "mkdbx/text_pool.h"
#include "support/md5.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

namespace vantrel::mkdbx {
namespace {

    constexpr uint32_t kSignature = 0xFE12ADCF;
    constexpr uint32_t kHeaderRegion = 0x24BC; // where the mail client's own header ends
    // Four 32-bit header words, 16 bytes, and then kData bytes of text.
    constexpr uint32_t kChunk = 528;
    constexpr uint32_t kData = 512;
    // 64 chunks hold 32,768 bytes of text; a longer message is laid out consecutively instead.
    constexpr uint32_t kMaxScattered = 64; // chunks of a message laid out in random order

    enum class Layout { Consecutive, Gapped, Interleaved, Scattered };
    enum class Damage { None, LinkToJunk, BrokenHeader, LoopBack };

    // One place in a group: chunk `value` of message `message`, or a gap of `value` bytes.
    struct Slot {
        // Index into group_, or -1 for a gap.
        int message;
        uint32_t value;
    };

    struct Message {
        std::string body;
        std::vector<uint32_t> places; // file position of each chunk, in chain order
        Damage damage = Damage::None;
        uint32_t damaged = 0; // the chunk the damage is in
        // Rounds up: 1025 bytes need (1025 + 511) / 512 = 3 chunks. An empty body would have none,
        // yet the code reads places[0] of every message; PickSize keeps bodies at 2 KiB or more.
        uint32_t Chunks() const { return static_cast<uint32_t>((body.size() + kData - 1) / kData); }
    };

    std::string Md5Lower(const std::string& text, size_t from, size_t to)
    {
        std::string hex = vantrel::testing::Md5Hex(text.substr(from, to - from));
        std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
        return hex;
    }

    // Good for one Run, which moves the expectation out. noise_ holds a reference to random_, so
    // both draw from the same sequence and a copy of this object would still draw from the
    // original's.
    class Generator {
    public:
        Generator(const GeneratorOptions& options, const ByteSink& sink)
            : options_(options)
            , random_(options.seed)
            , pool_(options.seed)
            , out_(sink)
            , noise_(random_)
        {
        }

        Expectation Run();

    private:
        bool WriteGroup();
        uint32_t PickSize();
        Layout PickLayout(uint32_t firstChunks);
        std::vector<Slot> Arrange(Layout layout, uint32_t count);
        bool Place(const std::vector<Slot>& slots, uint32_t count, uint64_t noise);
        void PickDamage(Message& message);
        void WriteChunks(Message& message);
        void Expect(const Message& message);
        void AddExpected(uint32_t head, bool complete, const std::string& body, size_t from, size_t to);
        uint64_t PickNoise();

        GeneratorOptions options_;
        Random random_;
        TextPool pool_;
        OutputBuffer out_;
        NoiseWriter noise_;
        // Reused by every group; the second entry counts only when the layout is Interleaved.
        std::array<Message, 2> group_;
        // Counts messages in the order they are made, which is not their index in the sorted
        // expectation.
        uint32_t number_ = 0;
        Expectation expectation_;
    };

    Expectation Generator::Run()
    {
        out_.Grow(kHeaderRegion);
        out_.Put32(0, kSignature);
        // Bytes 4 to 0x3F stay zero.
        noise_.Fill(out_, 0x40, kHeaderRegion - 0x40);
        // Bytes are handed over only between groups, because WriteChunks still goes back into the
        // current one. A refused group has not grown the buffer, so End() is then the end of the
        // last group written.
        while (WriteGroup()) {
            out_.HandOver();
        }
        // Cannot go below zero, as Place refuses a group that would pass the size. It is a
        // multiple of 4, because the size and everything written so far are.
        uint64_t rest = options_.size - out_.End();
        noise_.Fill(out_, out_.Grow(rest), rest);
        out_.HandOver(true);
        // Heads arise out of order: a scattered chain may start behind its later chunks, and the
        // tail of one interleaved message may lie behind the head of the other.
        std::sort(expectation_.messages.begin(), expectation_.messages.end(),
            [](const ExpectedMessage& a, const ExpectedMessage& b) { return a.head < b.head; });
        return std::move(expectation_);
    }

    // One message, or two interleaved, with noise behind; false when it would not fit.
    bool Generator::WriteGroup()
    {
        pool_.MakeMessage(number_, PickSize(), random_, group_[0].body);
        Layout layout = PickLayout(group_[0].Chunks());
        uint32_t count = layout == Layout::Interleaved ? 2 : 1;
        if (count == 2) {
            pool_.MakeMessage(number_ + 1, PickSize(), random_, group_[1].body);
        }
        std::vector<Slot> slots = Arrange(layout, count);
        uint64_t noise = PickNoise();
        // Nothing is recorded or numbered before this check, so a refused group leaves only
        // used-up random draws behind.
        if (!Place(slots, count, noise)) {
            return false;
        }
        for (uint32_t m = 0; m < count; ++m) {
            PickDamage(group_[m]);
            WriteChunks(group_[m]);
            Expect(group_[m]);
            // Remembered only after Place has filled the gaps, so index tables inside a group name
            // earlier heads, while the noise behind it can name these.
            noise_.Remember(group_[m].places[0]);
        }
        number_ += count;
        // Place has already counted this noise against the size.
        noise_.Fill(out_, out_.Grow(noise), noise);
        return true;
    }

    // Gives every chunk of the group its file position and fills the gaps between them.
    bool Generator::Place(const std::vector<Slot>& slots, uint32_t count, uint64_t noise)
    {
        uint64_t bytes = 0;
        for (const Slot& slot : slots) {
            bytes += slot.message < 0 ? slot.value : kChunk;
        }
        // Checked before the buffer grows. Two chunks with a 40-byte gap take 528 + 40 + 528 =
        // 1096 bytes, plus the noise behind them.
        if (out_.End() + bytes + noise > options_.size) {
            return false;
        }
        for (uint32_t m = 0; m < count; ++m) {
            group_[m].places.assign(group_[m].Chunks(), 0);
        }
        uint64_t at = out_.Grow(bytes);
        for (const Slot& slot : slots) {
            if (slot.message < 0) {
                noise_.Fill(out_, at, slot.value);
                at += slot.value;
            } else {
                // Indexed by chunk number, not by slot order, so places stays in chain order even
                // when the slots are shuffled. The cast loses nothing, as the mailbox is below 2
                // GiB.
                group_[slot.message].places[slot.value] = static_cast<uint32_t>(at);
                at += kChunk;
            }
        }
        return true;
    }

    // Mostly a few KiB, now and then tens of KiB, rarely megabytes with an attachment.
    uint32_t Generator::PickSize()
    {
        // Of 1000 draws, 925 give the small range, 74 the middle one and a single one the large.
        uint32_t draw = random_.Below(1000);
        if (draw < 925) {
            return random_.Between(2 * 1024, 16 * 1024);
        }
        if (draw < 999) {
            return random_.Between(16 * 1024, 64 * 1024);
        }
        return random_.Between(512 * 1024, 3 * 1024 * 1024);
    }

    // Percentages: 78 consecutive, 10 gapped, 8 interleaved, and 4 scattered if the message is
    // short enough.
    Layout Generator::PickLayout(uint32_t firstChunks)
    {
        uint32_t draw = random_.Below(100);
        if (draw < 78) {
            return Layout::Consecutive;
        }
        if (draw < 88) {
            return Layout::Gapped;
        }
        if (draw < 96) {
            return Layout::Interleaved;
        }
        return firstChunks <= kMaxScattered ? Layout::Scattered : Layout::Consecutive;
    }

    // Takes one chunk from each message per round until a round adds none. Messages of 2 and 4
    // chunks give A0 B0 A1 B1 B2 B3; a single message simply comes out in chain order.
    std::vector<Slot> Generator::Arrange(Layout layout, uint32_t count)
    {
        std::vector<Slot> slots;
        std::array<uint32_t, 2> taken {};
        bool more = true;
        while (more) {
            more = false;
            for (uint32_t m = 0; m < count; ++m) {
                if (taken[m] < group_[m].Chunks()) {
                    slots.push_back({ static_cast<int>(m), taken[m]++ });
                    more = true;
                }
            }
            // A quarter of the chunks get 4 to 256 bytes of gap behind them, the last chunk
            // included.
            if (more && layout == Layout::Gapped && random_.Chance(250)) {
                slots.push_back({ -1, 4 * random_.Between(1, 64) });
            }
        }
        // A Fisher-Yates shuffle on random_, as the order std::shuffle gives is left to the
        // library.
        if (layout == Layout::Scattered) {
            for (size_t i = slots.size(); i > 1; --i) {
                std::swap(slots[i - 1], slots[random_.Below(static_cast<uint32_t>(i))]);
            }
        }
        return slots;
    }

    // No noise in 30 of 100 cases, 4 to 256 bytes in 50, and 256 to 3072 bytes in 20.
    uint64_t Generator::PickNoise()
    {
        uint32_t draw = random_.Below(100);
        if (draw < 30) {
            return 0;
        }
        return draw < 80 ? 4 * random_.Between(1, 64) : 4 * random_.Between(64, 768);
    }

    void Generator::PickDamage(Message& message)
    {
        message.damage = Damage::None;
        uint32_t chunks = message.Chunks();
        // Without damage the test stops before Chance, so no number is drawn.
        if (options_.damagePerMille == 0 || chunks < 2 || !random_.Chance(options_.damagePerMille)) {
            return;
        }
        std::array<Damage, 3> kinds = { Damage::LinkToJunk, Damage::BrokenHeader, Damage::LoopBack };
        message.damage = kinds[random_.Below(3)];
        // Chunk 0 is never hit, so the chain keeps its head. A loop always starts at the last
        // chunk, so all of the text comes before it; with two chunks, that chunk links to itself.
        message.damaged = message.damage == Damage::LoopBack ? chunks - 1 : random_.Between(1, chunks - 1);
    }

    // The header words are the chunk's own position, the block size, the bytes used and the next
    // position, 0 at the end. A body of 1100 bytes gives lengths 512, 512 and 76; the rest of the
    // last chunk stays zero from Grow.
    void Generator::WriteChunks(Message& message)
    {
        uint32_t chunks = message.Chunks();
        for (uint32_t i = 0; i < chunks; ++i) {
            uint32_t at = message.places[i];
            uint32_t from = i * kData;
            auto length = static_cast<uint32_t>(std::min<size_t>(kData, message.body.size() - from));
            uint32_t next = i + 1 < chunks ? message.places[i + 1] : 0;
            uint32_t self = at;
            if (message.damage != Damage::None && i == message.damaged) {
                if (message.damage == Damage::LinkToJunk) {
                    // 16 to 524 bytes into chunk 0, which is full because a damaged message has at
                    // least two chunks.
                    next = message.places[0] + 16 + 4 * random_.Below(kData / 4); // into message text
                } else if (message.damage == Damage::BrokenHeader) {
                    // Flipping one bit guarantees that the word differs from the chunk's position.
                    self = at ^ 0x100;
                } else {
                    next = message.places[1];
                }
            }
            out_.Put32(at, self);
            out_.Put32(at + 4, kData);
            out_.Put32(at + 8, length);
            out_.Put32(at + 12, next);
            std::memcpy(out_.At(at + 16), message.body.data() + from, length);
        }
        // A wrong link leaves the header itself valid, so only a broken header lowers the count.
        expectation_.chunks += chunks - (message.damage == Damage::BrokenHeader ? 1 : 0);
    }

    // What a recovery writes for this chain: the part up to the damage, and the tail
    // behind it, whose first chunk nothing recorded names any more.
    void Generator::Expect(const Message& message)
    {
        const std::string& body = message.body;
        uint32_t k = message.damaged;
        // End of the damaged chunk's text. Take 2000 bytes in 4 chunks with k = 1, so tail is
        // 1024: a junk link leaves files of bytes 0-1024 and 1024-2000, while a broken header
        // leaves 0-512 and 1024-2000, and chunk 1 is lost.
        size_t tail = std::min<size_t>(body.size(), (static_cast<size_t>(k) + 1) * kData);
        switch (message.damage) {
        case Damage::None:
            AddExpected(message.places[0], true, body, 0, body.size());
            return;
        // The whole text is reached before the loop, yet the chain has no end, so it is not
        // complete.
        case Damage::LoopBack:
            AddExpected(message.places[0], false, body, 0, body.size());
            return;
        case Damage::LinkToJunk:
            AddExpected(message.places[0], false, body, 0, tail);
            break;
        case Damage::BrokenHeader:
            AddExpected(message.places[0], false, body, 0, static_cast<size_t>(k) * kData);
            break;
        }
        // Nothing follows when the last chunk is the damaged one. Otherwise the tail runs to its
        // zero link and counts as complete.
        if (tail < body.size()) {
            AddExpected(message.places[k + 1], true, body, tail, body.size());
        }
    }

    void Generator::AddExpected(uint32_t head, bool complete, const std::string& body, size_t from, size_t to)
    {
        ExpectedMessage expected { head, complete, {} };
        if (options_.digests) {
            expected.md5 = Md5Lower(body, from, to);
        }
        expectation_.messages.push_back(std::move(expected));
    }

} // namespace

uint32_t Expectation::Recovered() const
{
    return static_cast<uint32_t>(
        std::count_if(messages.begin(), messages.end(), [](const ExpectedMessage& m) { return m.complete; }));
}

Expectation GenerateMailbox(const GeneratorOptions& options, const ByteSink& sink)
{
    // The lower bound leaves room for the header region, the upper one keeps positions within 32
    // bits, and the multiple of 4 lets noise be written in whole words. It throws before the sink
    // gets a byte.
    if (options.size < (1u << 20) || options.size >= 0x80000000ull || options.size % 4 != 0) {
        throw std::invalid_argument("the size must be a multiple of 4 from 1 MiB to below 2 GiB");
    }
    Generator generator(options, sink);
    return generator.Run();
}

} // namespace vantrel::mkdbx
