#include "mail/mime_message.h"
#include "mail/utf8.h"

#include <array>

namespace vantrel {

namespace {

    constexpr std::array<char, 128> MakeAsciiFold()
    {
        std::array<char, 128> table {};
        for (int c = 0; c < 128; ++c)
            table[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return table;
    }

    constexpr std::array<char, 128> kAsciiFold = MakeAsciiFold();

    // Base letters of U+00E0..U+017F once folded to lower case; '*' marks a code point that
    // stays as it is, '#' one that becomes two letters.
    constexpr std::string_view kBaseLetters = "aaaaaa#ceeeeiiiidnooooo*ouuuuy#y"
                                              "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii##jjkkklllllll"
                                              "lllnnnnnnnnnoooooo##rrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
    static_assert(kBaseLetters.size() == 0x180 - 0xE0);

    std::string_view TwoLetters(char32_t c)
    {
        switch (c) {
        case 0xDF:
            return "ss";
        case 0xE6:
            return "ae";
        case 0xFE:
            return "th";
        case 0x132:
        case 0x133:
            return "ij";
        default:
            return "oe";
        }
    }

    void AppendFolded(char32_t c, std::string& out)
    {
        if (c == 0xDF || c == 0x130) {
            out.append(c == 0xDF ? "ss" : "i");
            return;
        }
        const char32_t folded = SimpleCaseFold(c);
        if (folded >= 0xE0 && folded <= 0x17F) {
            const char base = kBaseLetters[folded - 0xE0];
            if (base == '#') {
                out.append(TwoLetters(folded));
                return;
            }
            if (base != '*') {
                out.push_back(base);
                return;
            }
        }
        AppendUtf8(folded, &out);
    }

} // namespace

std::string FoldForSearch(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        size_t run = at;
        while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80) {
            ++run;
        }
        if (run != at) { // most text is ASCII: a run is folded in place, without a push per byte
            size_t from = out.size();
            out.resize(from + (run - at));
            for (size_t i = at; i < run; ++i) {
                out[from + i - at] = kAsciiFold[static_cast<unsigned char>(utf8[i])];
            }
            at = run;
            continue;
        }
        const Utf8Step step = NextCodePoint(utf8, at);
        AppendFolded(step.valid ? step.codePoint : kReplacementCharacter, out);
        at += step.length;
    }
    return out;
}

} // namespace vantrel
