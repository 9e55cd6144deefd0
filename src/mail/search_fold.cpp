#include "mail/ascii_text.h"
#include "mail/mime_message.h"
#include "mail/utf8.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vantrel {

namespace {

    constexpr std::array<char, 128> MakeAsciiFold()
    {
        std::array<char, 128> table {};
        for (int c = 0; c < 128; ++c)
            table[c] = LowerAscii(static_cast<char>(c));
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

    // The folds of U+0080..U+07FF, the code points of two bytes, where every accented Latin
    // letter of Western mail is: worked out once, then looked up.
    struct ShortFold {
        char text[4];
        uint8_t size;
    };

    const std::array<ShortFold, 0x800>& ShortFolds()
    {
        static const std::array<ShortFold, 0x800> table = [] {
            std::array<ShortFold, 0x800> folds {};
            std::string text;
            for (char32_t c = 0x80; c < 0x800; ++c) {
                text.clear();
                AppendFolded(c, text);
                folds[c].size = static_cast<uint8_t>(text.size());
                text.copy(folds[c].text, text.size());
            }
            return folds;
        }();
        return table;
    }

} // namespace

std::string FoldForSearch(std::string_view utf8)
{
    const std::array<ShortFold, 0x800>& folds = ShortFolds();
    // Written through a pointer into room made ahead: the fold of most text is as long as the text.
    std::string out(utf8.size() + 16, '\0');
    size_t used = 0;
    const auto room = [&out, &used](size_t count) {
        if (out.size() - used < count)
            out.resize(std::max(out.size() * 2, used + count));
        return out.data() + used;
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    std::string piece;
    for (size_t at = 0; at < utf8.size();) {
        size_t run = at;
        while (run < utf8.size() && bytes[run] < 0x80) {
            ++run;
        }
        if (run != at) { // most text is ASCII: a run is folded by table
            char* to = room(run - at);
            for (size_t i = at; i < run; ++i) {
                *to++ = kAsciiFold[bytes[i]];
            }
            used += run - at;
            at = run;
            continue;
        }
        if (bytes[at] >= 0xC2 && bytes[at] <= 0xDF && at + 1 < utf8.size() && (bytes[at + 1] & 0xC0) == 0x80) {
            const ShortFold& fold = folds[(bytes[at] & 0x1Fu) << 6 | (bytes[at + 1] & 0x3Fu)];
            std::memcpy(room(sizeof fold.text), fold.text, sizeof fold.text);
            used += fold.size;
            at += 2;
            continue;
        }
        const Utf8Step step = NextCodePoint(utf8, at);
        piece.clear();
        AppendFolded(step.valid ? step.codePoint : kReplacementCharacter, piece);
        std::memcpy(room(piece.size()), piece.data(), piece.size());
        used += piece.size();
        at += step.length;
    }
    out.resize(used);
    return out;
}

} // namespace vantrel
