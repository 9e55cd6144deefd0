/*
 * Reads GB18030 text into UTF-8, one character at a time. After a lead byte, the second byte tells
 * the length: a digit, 0x30 to 0x39, marks a four-byte code, and other values a two-byte one.
 * Two-byte codes are looked up in a table of differences and otherwise go to the caller's reader;
 * four-byte codes become a linear index, which a range table turns into a code point. One bad or
 * cut-off code fails the whole conversion.
 */
#include "mail/own_charsets.h"
#include "mail/utf8.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace vantrel {

namespace {

    // Two-byte codes that GB18030 reads otherwise than code page 936, which gives most of them
    // a private-use code point: `count` codes from `code` on, read as code points from `first` on.
    struct PairRun {
        // The lead byte is the high half and the trail byte the low half, as ReadTwoBytes puts
        // them together.
        uint16_t code;
        char32_t first;
        uint16_t count;
    };

    // A run needs codes and code points that rise together, so 0xA6DA and 0xA6DB stand alone:
    // their code points, U+FE12 and U+FE11, go the other way. The runs do not overlap, so the
    // first match is the only one. 0xFE7F has no entry because 0x7F is no trail byte.
    constexpr PairRun kPairRuns[] = { { 0xA2E3, 0x20AC, 1 }, { 0xA6D9, 0xFE10, 1 }, { 0xA6DA, 0xFE12, 1 },
        { 0xA6DB, 0xFE11, 1 }, { 0xA6DC, 0xFE13, 4 }, { 0xA6EC, 0xFE17, 2 }, { 0xA6F3, 0xFE19, 1 },
        { 0xA8BC, 0x1E3F, 1 }, { 0xA8BF, 0x1F9, 1 }, { 0xA989, 0x303E, 1 }, { 0xA98A, 0x2FF0, 12 },
        { 0xFE50, 0x2E81, 1 }, { 0xFE51, 0x20087, 1 }, { 0xFE52, 0x20089, 1 }, { 0xFE53, 0x200CC, 1 },
        { 0xFE54, 0x2E84, 1 }, { 0xFE55, 0x3473, 1 }, { 0xFE56, 0x3447, 1 }, { 0xFE57, 0x2E88, 1 },
        { 0xFE58, 0x2E8B, 1 }, { 0xFE59, 0x9FB4, 1 }, { 0xFE5A, 0x359E, 1 }, { 0xFE5B, 0x361A, 1 },
        { 0xFE5C, 0x360E, 1 }, { 0xFE5D, 0x2E8C, 1 }, { 0xFE5E, 0x2E97, 1 }, { 0xFE5F, 0x396E, 1 },
        { 0xFE60, 0x3918, 1 }, { 0xFE61, 0x9FB5, 1 }, { 0xFE62, 0x39CF, 1 }, { 0xFE63, 0x39DF, 1 },
        { 0xFE64, 0x3A73, 1 }, { 0xFE65, 0x39D0, 1 }, { 0xFE66, 0x9FB6, 2 }, { 0xFE68, 0x3B4E, 1 },
        { 0xFE69, 0x3C6E, 1 }, { 0xFE6A, 0x3CE0, 1 }, { 0xFE6B, 0x2EA7, 1 }, { 0xFE6C, 0x215D7, 1 },
        { 0xFE6D, 0x9FB8, 1 }, { 0xFE6E, 0x2EAA, 1 }, { 0xFE6F, 0x4056, 1 }, { 0xFE70, 0x415F, 1 },
        { 0xFE71, 0x2EAE, 1 }, { 0xFE72, 0x4337, 1 }, { 0xFE73, 0x2EB3, 1 }, { 0xFE74, 0x2EB6, 2 },
        { 0xFE76, 0x2298F, 1 }, { 0xFE77, 0x43B1, 1 }, { 0xFE78, 0x43AC, 1 }, { 0xFE79, 0x2EBB, 1 },
        { 0xFE7A, 0x43DD, 1 }, { 0xFE7B, 0x44D6, 1 }, { 0xFE7C, 0x4661, 1 }, { 0xFE7D, 0x464C, 1 },
        { 0xFE7E, 0x9FB9, 1 }, { 0xFE80, 0x4723, 1 }, { 0xFE81, 0x4729, 1 }, { 0xFE82, 0x477C, 1 },
        { 0xFE83, 0x478D, 1 }, { 0xFE84, 0x2ECA, 1 }, { 0xFE85, 0x4947, 1 }, { 0xFE86, 0x497A, 1 },
        { 0xFE87, 0x497D, 1 }, { 0xFE88, 0x4982, 2 }, { 0xFE8A, 0x4985, 2 }, { 0xFE8C, 0x499F, 1 },
        { 0xFE8D, 0x499B, 1 }, { 0xFE8E, 0x49B7, 1 }, { 0xFE8F, 0x49B6, 1 }, { 0xFE90, 0x9FBA, 1 },
        { 0xFE91, 0x241FE, 1 }, { 0xFE92, 0x4CA3, 1 }, { 0xFE93, 0x4C9F, 3 }, { 0xFE96, 0x4C77, 1 },
        { 0xFE97, 0x4CA2, 1 }, { 0xFE98, 0x4D13, 7 }, { 0xFE9F, 0x4DAE, 1 }, { 0xFEA0, 0x9FBB, 1 } };

    // The four-byte codes of the Basic Multilingual Plane in the order of their index (0 for
    // 0x81308130): from `index` on they read as code points from `first` on, until the next
    // range; a range whose `first` is 0 holds codes that have no character.
    struct FourByteRange {
        uint16_t index;
        char32_t first;
    };

    // Must stay sorted by `index` and begin at 0, since FourByteCodePoint does a binary search and
    // steps back one entry. A new range begins where the code points jump: index 35 reads U+00A3
    // and index 36 reads U+00A5. Likewise 33468 reads U+D7FF and 33469 reads U+E76C, so no index
    // reads as a surrogate.
    constexpr FourByteRange kFourByteRanges[] = { { 0, 0x80 }, { 36, 0xA5 }, { 38, 0xA9 }, { 45, 0xB2 }, { 50, 0xB8 },
        { 81, 0xD8 }, { 89, 0xE2 }, { 95, 0xEB }, { 96, 0xEE }, { 100, 0xF4 }, { 103, 0xF8 }, { 104, 0xFB },
        { 105, 0xFD }, { 109, 0x102 }, { 126, 0x114 }, { 133, 0x11C }, { 148, 0x12C }, { 172, 0x145 }, { 175, 0x149 },
        { 179, 0x14E }, { 208, 0x16C }, { 306, 0x1CF }, { 307, 0x1D1 }, { 308, 0x1D3 }, { 309, 0x1D5 }, { 310, 0x1D7 },
        { 311, 0x1D9 }, { 312, 0x1DB }, { 313, 0x1DD }, { 341, 0x1FA }, { 428, 0x252 }, { 443, 0x262 }, { 544, 0x2C8 },
        { 545, 0x2CC }, { 558, 0x2DA }, { 741, 0x3A2 }, { 742, 0x3AA }, { 749, 0x3C2 }, { 750, 0x3CA }, { 805, 0x402 },
        { 819, 0x450 }, { 820, 0x452 }, { 7457, 0xE7C7 }, { 7458, 0x1E40 }, { 7922, 0x2011 }, { 7924, 0x2017 },
        { 7925, 0x201A }, { 7927, 0x201E }, { 7934, 0x2027 }, { 7943, 0x2031 }, { 7944, 0x2034 }, { 7945, 0x2036 },
        { 7950, 0x203C }, { 8062, 0x20AD }, { 8148, 0x2104 }, { 8149, 0x2106 }, { 8152, 0x210A }, { 8164, 0x2117 },
        { 8174, 0x2122 }, { 8236, 0x216C }, { 8240, 0x217A }, { 8262, 0x2194 }, { 8264, 0x219A }, { 8374, 0x2209 },
        { 8380, 0x2210 }, { 8381, 0x2212 }, { 8384, 0x2216 }, { 8388, 0x221B }, { 8390, 0x2221 }, { 8392, 0x2224 },
        { 8393, 0x2226 }, { 8394, 0x222C }, { 8396, 0x222F }, { 8401, 0x2238 }, { 8406, 0x223E }, { 8416, 0x2249 },
        { 8419, 0x224D }, { 8424, 0x2253 }, { 8437, 0x2262 }, { 8439, 0x2268 }, { 8445, 0x2270 }, { 8482, 0x2296 },
        { 8485, 0x229A }, { 8496, 0x22A6 }, { 8521, 0x22C0 }, { 8603, 0x2313 }, { 8936, 0x246A }, { 8946, 0x249C },
        { 9046, 0x254C }, { 9050, 0x2574 }, { 9063, 0x2590 }, { 9066, 0x2596 }, { 9076, 0x25A2 }, { 9092, 0x25B4 },
        { 9100, 0x25BE }, { 9108, 0x25C8 }, { 9111, 0x25CC }, { 9113, 0x25D0 }, { 9131, 0x25E6 }, { 9162, 0x2607 },
        { 9164, 0x260A }, { 9218, 0x2641 }, { 9219, 0x2643 }, { 11329, 0x2E82 }, { 11331, 0x2E85 }, { 11334, 0x2E89 },
        { 11336, 0x2E8D }, { 11346, 0x2E98 }, { 11361, 0x2EA8 }, { 11363, 0x2EAB }, { 11366, 0x2EAF },
        { 11370, 0x2EB4 }, { 11372, 0x2EB8 }, { 11375, 0x2EBC }, { 11389, 0x2ECB }, { 11682, 0x2FFC },
        { 11686, 0x3004 }, { 11687, 0x3018 }, { 11692, 0x301F }, { 11694, 0x302A }, { 11714, 0x303F },
        { 11716, 0x3094 }, { 11723, 0x309F }, { 11725, 0x30F7 }, { 11730, 0x30FF }, { 11736, 0x312A },
        { 11982, 0x322A }, { 11989, 0x3232 }, { 12102, 0x32A4 }, { 12336, 0x3390 }, { 12348, 0x339F },
        { 12350, 0x33A2 }, { 12384, 0x33C5 }, { 12393, 0x33CF }, { 12395, 0x33D3 }, { 12397, 0x33D6 },
        { 12510, 0x3448 }, { 12553, 0x3474 }, { 12851, 0x359F }, { 12962, 0x360F }, { 12973, 0x361B },
        { 13738, 0x3919 }, { 13823, 0x396F }, { 13919, 0x39D1 }, { 13933, 0x39E0 }, { 14080, 0x3A74 },
        { 14298, 0x3B4F }, { 14585, 0x3C6F }, { 14698, 0x3CE1 }, { 15583, 0x4057 }, { 15847, 0x4160 },
        { 16318, 0x4338 }, { 16434, 0x43AD }, { 16438, 0x43B2 }, { 16481, 0x43DE }, { 16729, 0x44D7 },
        { 17102, 0x464D }, { 17122, 0x4662 }, { 17315, 0x4724 }, { 17320, 0x472A }, { 17402, 0x477D },
        { 17418, 0x478E }, { 17859, 0x4948 }, { 17909, 0x497B }, { 17911, 0x497E }, { 17915, 0x4984 },
        { 17916, 0x4987 }, { 17936, 0x499C }, { 17939, 0x49A0 }, { 17961, 0x49B8 }, { 18664, 0x4C78 },
        { 18703, 0x4CA4 }, { 18814, 0x4D1A }, { 18962, 0x4DAF }, { 19043, 0x9FA6 }, { 19057, 0 }, { 19065, 0x9FBC },
        { 33469, 0xE76C }, { 33470, 0xE7C8 }, { 33471, 0xE7E7 }, { 33484, 0xE815 }, { 33485, 0xE819 },
        { 33490, 0xE81F }, { 33497, 0xE827 }, { 33501, 0xE82D }, { 33505, 0xE833 }, { 33513, 0xE83C },
        { 33520, 0xE844 }, { 33536, 0xE856 }, { 33550, 0xE865 }, { 37845, 0xF92D }, { 37921, 0xF97A },
        { 37948, 0xF996 }, { 38029, 0xF9E8 }, { 38038, 0xF9F2 }, { 38064, 0xFA10 }, { 38065, 0xFA12 },
        { 38066, 0xFA15 }, { 38069, 0xFA19 }, { 38075, 0xFA22 }, { 38076, 0xFA25 }, { 38078, 0xFA2A }, { 39076, 0 },
        { 39086, 0xFE1A }, { 39108, 0xFE32 }, { 39109, 0xFE45 }, { 39113, 0xFE53 }, { 39114, 0xFE58 },
        { 39115, 0xFE67 }, { 39116, 0xFE6C }, { 39265, 0xFF5F }, { 39394, 0xFFE6 } };

    // One past the last index of the plane: 0x8431A439 reads U+FFFF.
    constexpr uint32_t kFourByteEnd = 39420;
    // The index of 0x90308130, which reads U+10000; the planes above follow in order.
    constexpr uint32_t kSupplementaryStart = 189000;

    // Returns 0 for an index without a character. That cannot be mistaken for a result, as U+0000
    // is written as a single byte.
    char32_t FourByteCodePoint(uint32_t index)
    {
        // 0xFFFFF past the start is U+10FFFF, the last code point, at index 1237575. Four bytes
        // can go further, up to 1587599 for 0xFE39FE39, and those codes are refused.
        if (index >= kSupplementaryStart)
            return index - kSupplementaryStart <= 0xFFFFF ? 0x10000 + (index - kSupplementaryStart) : 0;
        // The indexes from here up to 188999 lie between the two areas and have no character.
        if (index >= kFourByteEnd)
            return 0;
        // Finds the first range that begins after `index`; the one before it holds the index. For
        // 40 that is { 45, 0xB2 }, so { 38, 0xA9 } applies and gives 0xA9 + 2 = U+00AB. As the
        // first range begins at 0, there is an entry to step back to.
        const auto after = std::upper_bound(std::begin(kFourByteRanges), std::end(kFourByteRanges), index,
            [](uint32_t value, const FourByteRange& range) { return value < range.index; });
        const FourByteRange& range = *std::prev(after);
        // The zero test has to come before the sum: index 19060 lies in a range without characters
        // and would otherwise read as U+0003.
        return range.first == 0 ? 0 : range.first + (index - range.index);
    }

    // The second and fourth bytes of a four-byte code lie in this range.
    bool IsDigit(unsigned char byte)
    {
        return byte >= 0x30 && byte <= 0x39;
    }

    // Holds for the first byte of a two-byte or four-byte code and for the third byte of a
    // four-byte one. 0x80 and 0xFF are outside it.
    bool IsLead(unsigned char byte)
    {
        return byte >= 0x81 && byte <= 0xFE;
    }

    // The 0 given past the end is neither a digit nor a lead byte, so a code cut off by the end of
    // the input fails the ordinary range checks.
    unsigned char ByteAt(std::string_view bytes, size_t at)
    {
        return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
    }

    // A four-byte character at `at`, whose second byte is a digit.
    bool ReadFourBytes(std::string_view bytes, size_t at, std::string* out)
    {
        const unsigned char b1 = ByteAt(bytes, at), b2 = ByteAt(bytes, at + 1);
        const unsigned char b3 = ByteAt(bytes, at + 2), b4 = ByteAt(bytes, at + 3);
        // The caller has already checked the first two bytes, so after this test none of the
        // subtractions below can wrap around.
        if (!IsLead(b3) || !IsDigit(b4))
            return false;
        // The bytes are digits of a mixed-base number: 10 values for the fourth, 126 for the third
        // and 10 for the second, which makes 126 * 10 = 1260 codes for each step of the second
        // byte. 0x81308436 gives 0 * 1260 + 3 * 10 + 6 = 36, which reads U+00A5.
        const uint32_t index = ((b1 - 0x81u) * 10 + (b2 - 0x30u)) * 1260 + (b3 - 0x81u) * 10 + (b4 - 0x30u);
        const char32_t codePoint = FourByteCodePoint(index);
        if (codePoint == 0)
            return false;
        AppendUtf8(codePoint, out);
        return true;
    }

    bool ReadTwoBytes(unsigned char lead, unsigned char trail, const PairReader& readGbk, std::string* out)
    {
        // Digits went to ReadFourBytes before this point, so a trail byte below 0x40 is malformed
        // here. 0x80 is allowed.
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
            return false;
        const auto code = static_cast<uint16_t>(lead << 8 | trail);
        for (const PairRun& run : kPairRuns) {
            // The first test keeps the difference from being negative, which would pass the
            // second. 0xA98C is 2 past 0xA98A in a run of 12 and reads 0x2FF0 + 2 = U+2FF2.
            if (code >= run.code && code - run.code < run.count) {
                AppendUtf8(run.first + (code - run.code), out);
                return true;
            }
        }
        // Asked only after the table, or its own reading of those codes would win.
        return readGbk(lead, trail, out);
    }

} // namespace

bool Gb18030ToUtf8(std::string_view bytes, const PairReader& readGbk, std::string* out)
{
    // Collected apart, so that `*out` keeps its old value when a later byte turns out bad.
    std::string utf8;
    for (size_t at = 0; at < bytes.size();) {
        const unsigned char lead = ByteAt(bytes, at);
        // 0 when `lead` is the last byte. An ASCII byte there is still taken, as its branch comes
        // first and does not look at `next`.
        const unsigned char next = ByteAt(bytes, at + 1);
        if (lead < 0x80) {
            utf8.push_back(static_cast<char>(lead));
            ++at;
        } else if (!IsLead(lead) || at + 1 >= bytes.size()) {
            // The byte begins no character, or it is a lead byte with nothing after it.
            return false;
        } else if (IsDigit(next)) {
            if (!ReadFourBytes(bytes, at, &utf8))
                return false;
            at += 4;
        } else {
            // `lead` is in range by now and `next` is a real byte that is not a digit;
            // ReadTwoBytes still has to check it as a trail byte.
            if (!ReadTwoBytes(lead, next, readGbk, &utf8))
                return false;
            at += 2;
        }
    }
    *out = std::move(utf8);
    return true;
}

} // namespace vantrel
