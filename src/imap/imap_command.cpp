/*
 * Builds two pieces of IMAP command text, a quoted string and an APPEND date, and yields nothing
 * where the value has no valid form, so a caller must check the result before joining it to a
 * command.
 */
#include "imap/imap_command.h"

#include <chrono>
#include <cstdio>

namespace vantrel {

std::optional<std::string> QuotedString(std::string_view text, bool eightBit)
{
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // A raw CR or LF would end the command line in the middle of the string.
        if (c == '\r' || c == '\n' || c == '\0' || (u >= 0x80 && !eightBit))
            return std::nullopt;
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::optional<std::string> InternalDate(int64_t secondsUtc)
{
    using namespace std::chrono;
    static constexpr const char* kMonths[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const sys_seconds when { seconds(secondsUtc) };
    // floor rounds toward the past, so times before 1970 still get a non-negative time of day: -1
    // gives 31-Dec-1969 23:59:59.
    const sys_days day = floor<days>(when);
    const year_month_day date(day);
    if (!date.ok() || static_cast<int>(date.year()) < 1 || static_cast<int>(date.year()) > 9999)
        return std::nullopt;
    const hh_mm_ss time(when - day);
    char text[40];
    std::snprintf(text, sizeof text, "\"%02u-%s-%04d %02d:%02d:%02d +0000\"", static_cast<unsigned>(date.day()),
        kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()));
    return std::string(text);
}

} // namespace vantrel
