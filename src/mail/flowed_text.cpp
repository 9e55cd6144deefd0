/*
 * Rejoins flowed paragraphs line by line. ReadLine splits a line into its quote depth, its content
 * and whether it ends in a soft break. JoinFlowed remembers only the depth and softness of the
 * line before, and from these decides whether to go on with the open output line or to start a new
 * one with its quote marks.
 */
#include "mail/flowed_text.h"

namespace vantrel {

namespace {

    struct FlowedLine {
        size_t depth = 0;
        std::string_view content;
        bool soft = false;
        bool signature = false;
    };

    FlowedLine ReadLine(std::string_view line, bool delSp)
    {
        FlowedLine read;
        while (read.depth < line.size() && line[read.depth] == '>')
            ++read.depth;
        read.content = line.substr(read.depth);
        // Only one space is stuffing; further ones are the text's own indentation.
        if (read.content.starts_with(' '))
            read.content.remove_prefix(1);
        // Tested once quote marks and stuffing are gone, and before `soft`, as its trailing space
        // would otherwise count as a soft break.
        read.signature = read.content == "-- ";
        read.soft = read.content.ends_with(' ') && !read.signature;
        if (read.soft && delSp)
            read.content.remove_suffix(1);
        return read;
    }

    void StartLine(size_t depth, std::string& out)
    {
        out.append(depth, '>');
        if (depth > 0)
            out.push_back(' ');
    }

} // namespace

std::string JoinFlowed(std::string_view text, bool delSp)
{
    std::string out;
    out.reserve(text.size());
    bool open = false; // the last line written was soft, so the next one of its depth continues it
    size_t openDepth = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t lineFeed = text.find('\n', at);
        const bool lastLine = lineFeed == std::string_view::npos;
        const FlowedLine line = ReadLine(text.substr(at, (lastLine ? text.size() : lineFeed) - at), delSp);
        at = lastLine ? text.size() : lineFeed + 1;
        // A change of quote depth ends the paragraph even after a soft break.
        const bool continues = open && line.depth == openDepth && !line.signature;
        // The line end held back after a soft line is written here, once the next line is known
        // not to continue it.
        if (open && !continues)
            out.push_back('\n');
        if (!continues)
            StartLine(line.depth, out);
        out.append(line.content);
        open = line.soft;
        openDepth = line.depth;
        // A last line without a line feed gets none in the output.
        if (!open && !lastLine)
            out.push_back('\n');
    }
    return out;
}

} // namespace vantrel
