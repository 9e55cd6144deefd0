/*
 * Scans text line by line for uuencoded blocks and returns their offsets and names in text order.
 * FindUuBlocks cuts each line with LineAt, tests it with BeginName and, on a match, lets BlockEnd
 * run over the data lines. Nothing is decoded; lines are judged by their characters and length
 * alone.
 */
#include "mail/uu_blocks.h"

#include <algorithm>

namespace vantrel {

namespace {

    struct TextLine {
        std::string_view text;
        size_t next = 0;
    };

    TextLine LineAt(std::string_view text, size_t at)
    {
        const size_t lineFeed = text.find('\n', at);
        // A last line without a line feed ends at text.size(), so `next` is greater than `at` for
        // any `at` inside the text and the callers' loops advance.
        const size_t next = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
        std::string_view line = text.substr(at, next - at);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        return { line, next };
    }

    // The file name of a "begin 644 name" line; empty when `line` is none.
    std::string_view BeginName(std::string_view line)
    {
        if (!line.starts_with("begin "))
            return {};
        const size_t modeEnd = line.find(' ', 6);
        // With "begin " taking six characters, a space at 9 or 10 means a mode of three or four
        // digits: "begin 644 a.txt" has it at 9.
        if (modeEnd == std::string_view::npos || modeEnd < 9 || modeEnd > 10)
            return {};
        if (!std::ranges::all_of(line.substr(6, modeEnd - 6), [](char c) { return c >= '0' && c <= '7'; }))
            return {};
        std::string_view name = line.substr(modeEnd + 1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.remove_suffix(1);
        return name;
    }

    // A data line: its length character, then about as many characters as that length needs.
    bool IsDataLine(std::string_view line)
    {
        if (line.empty() || !std::ranges::all_of(line, [](char c) { return c >= 0x20 && c <= 0x60; }))
            return false;
        // The mask makes both a space and '`' mean length 0, since 0x60 - 0x20 = 0x40.
        const size_t length = (static_cast<unsigned char>(line[0]) - 0x20u) & 0x3Fu;
        const size_t expected = (length + 2) / 3 * 4;
        // 'M' gives length 45, so 60 characters are expected and up to 62 accepted. Fewer are
        // accepted too, as trailing spaces may have been stripped, but a non-zero length needs at
        // least one.
        return line.size() - 1 <= expected + 2 && (length == 0 || line.size() > 1);
    }

    // Where the block whose begin line ends at `at` ends; `at` itself when no data follows.
    size_t BlockEnd(std::string_view text, size_t at)
    {
        size_t end = at;
        while (end < text.size()) {
            const TextLine line = LineAt(text, end);
            if (line.text == "end")
                return line.next;
            if (!IsDataLine(line.text))
                break;
            end = line.next;
        }
        return end;
    }

} // namespace

std::vector<UuBlock> FindUuBlocks(std::string_view text)
{
    std::vector<UuBlock> blocks;
    for (size_t at = 0; at < text.size();) {
        const TextLine line = LineAt(text, at);
        const std::string_view name = BeginName(line.text);
        const size_t end = name.empty() ? line.next : BlockEnd(text, line.next);
        if (end > line.next)
            blocks.push_back({ at, end, std::string(name) });
        // A line that broke off a block is looked at again here, so a second begin line straight
        // after unfinished data opens its own block.
        at = std::max(end, line.next);
    }
    return blocks;
}

} // namespace vantrel
