/*
 * Turns sizes, counts, dates, run states and raw heading fields into the short English strings the
 * viewer shows. The functions hold no state of their own, so they can be called in any order. They
 * build on each other where wording is shared: the source page label takes its size from SizeText,
 * and FieldText asks ControlAt at each position what must become a space.
 */
#include "viewer/viewer_texts.h"

#include "front/run_texts.h"
#include "mail/mime_message.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace vantrel {

namespace {

    // The length of the line-breaking or control character at `text[i]`; 0 when it is none.
    size_t ControlAt(std::string_view text, size_t i)
    {
        // Bytes past the end read as 0, so a sequence cut off at the end matches none of the
        // longer patterns. `i` itself must lie inside the text, or that 0 would count as a control
        // character.
        auto byte = [&](size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u; };
        if (byte(i) < 0x20 || byte(i) == 0x7F) {
            return 1;
        }
        if (byte(i) == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) {
            return 2; // C1 controls, the next line among them
        }
        if (byte(i) == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) {
            return 3; // the line and paragraph separators
        }
        return 0;
    }

} // namespace

std::string FieldText(std::string_view utf8, size_t limit)
{
    std::string shown;
    size_t characters = 0;
    for (size_t i = 0; i < utf8.size();) {
        bool begins = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
        // Tested before a character is taken, and only at its first byte, so the last allowed
        // character keeps its continuation bytes. With a limit of 3, "abcd" gives "abc…" while
        // "abc" stays whole. The byte bound stops runs of stray continuation bytes, which never
        // count as characters.
        if ((begins && characters == limit) || shown.size() >= 4 * limit) {
            return shown + "\xE2\x80\xA6";
        }
        characters += begins ? 1 : 0;
        // The whole sequence is skipped for one space, so no continuation bytes are left behind; a
        // CR LF pair gives two spaces.
        if (size_t control = ControlAt(utf8, i); control != 0) {
            shown += ' ';
            i += control;
        } else {
            shown += utf8[i++];
        }
    }
    return shown;
}

std::string SourcePageText(size_t page, size_t count, uint64_t bytes)
{
    return "Page " + std::to_string(page + 1) + " of " + std::to_string(count) + " of the source (" + SizeText(bytes)
        + ")";
}

std::string ViewerTitle(const std::string& openName)
{
    return openName.empty() ? std::string(kViewerName) : openName + " - " + kViewerName;
}

std::string CountText(size_t total, size_t shown, bool filtered)
{
    if (filtered) {
        return Grouped(shown) + " of " + Grouped(total) + " shown";
    }
    return Grouped(total) + (total == 1 ? " message" : " messages");
}

std::string SizeText(uint64_t bytes)
{
    std::array<char, 32> text {};
    // Below 1024 the cast to unsigned loses nothing. 1536 gives "1.5 KB"; megabytes are the
    // largest unit, so 2 GB reads "2048.0 MB".
    if (bytes < 1024) {
        std::snprintf(text.data(), text.size(), "%u B", static_cast<unsigned>(bytes));
    } else if (bytes < 1024 * 1024) {
        std::snprintf(text.data(), text.size(), "%.1f KB", static_cast<double>(bytes) / 1024);
    } else {
        std::snprintf(text.data(), text.size(), "%.1f MB", static_cast<double>(bytes) / (1024 * 1024));
    }
    return text.data();
}

// std::localtime shares one buffer: the views call this on their own thread only.
std::string LocalDateText(std::optional<int64_t> seconds)
{
    if (!seconds) {
        return {};
    }
    std::time_t time = static_cast<std::time_t>(*seconds);
    const std::tm* local = std::localtime(&time);
    std::array<char, 32> text {};
    // localtime gives null for a time it cannot represent, and after strftime returns 0 the
    // buffer's contents are unspecified; both count as an unknown date.
    if (local == nullptr || std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M", local) == 0) {
        return {};
    }
    return text.data();
}

std::string ReadingProblem(const RunResult& result)
{
    switch (result.status) {
    case RunStatus::CannotOpen:
        return FileErrorText(result.openError);
    case RunStatus::NotMailbox:
        return "not a mailbox file";
    case RunStatus::NoMemory:
        return "not enough memory to read it";
    case RunStatus::Stopped:
        return "reading stopped";
    // Leaves the switch for the empty string, which stands for no problem.
    case RunStatus::Finished:
        break;
    }
    return {};
}

std::string ReadingText(const std::string& name, Phase phase, int perMille)
{
    // Indexed by the value of Phase, so the texts must keep the order of its enumerators. The
    // division drops the remainder: 456 per mille shows as 45%, and 100% appears only from 1000.
    static constexpr const char* kPhases[] = { "Scanning", "Sorting", "Analizing", "Reading messages" };
    return "Reading " + name + ": " + kPhases[static_cast<size_t>(phase)] + " " + std::to_string(perMille / 10) + "%";
}

std::string LimitsNote()
{
    // The numbers are the defaults of MimeLimits, so the note holds for messages read with those
    // defaults.
    constexpr MimeLimits kLimits;
    return "Only part of this message is shown: it has more than " + std::to_string(kLimits.maxParts)
        + " parts, or parts nested more than " + std::to_string(kLimits.maxDepth)
        + " deep. Save it to read the rest in a mail program.";
}

} // namespace vantrel
