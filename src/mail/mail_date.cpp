/*
 * Turns the text of a mail date into seconds since the epoch, and such seconds back into fixed UTC
 * layouts. Parsing strips comments first, then moves one cursor through day, month and year, then
 * the time, then the zone; each step starts where the last one stopped and fills its share of a
 * single Fields value. A number or name that cannot be read becomes a value the step's closing
 * range test refuses, so a half-read date gives no result. The formatting side splits the seconds
 * into whole days and a time of day.
 */
#include "mail/mail_date.h"
#include "mail/ascii_text.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <span>

namespace vantrel {

namespace {

    namespace chr = std::chrono;

    // Names are in lower case because NameIndex compares them with a lower-cased word. Only
    // whether a weekday is found matters, not its index.
    constexpr std::array<std::string_view, 7> kWeekdays
        = { "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday" };
    // Order matters here: the index plus one is the month number.
    constexpr std::array<std::string_view, 12> kMonths = { "january", "february", "march", "april", "may", "june",
        "july", "august", "september", "october", "november", "december" };

    // `minutes` is the zone's offset east of UTC, so "est" at -300 is five hours behind.
    // ParseMailDate subtracts it to reach UTC.
    struct NamedZone {
        std::string_view name;
        int minutes;
    };
    constexpr NamedZone kZones[] = { { "ut", 0 }, { "utc", 0 }, { "gmt", 0 }, { "est", -300 }, { "edt", -240 },
        { "cst", -360 }, { "cdt", -300 }, { "mst", -420 }, { "mdt", -360 }, { "pst", -480 }, { "pdt", -420 } };

    bool IsAlpha(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    bool IsDigit(char c)
    {
        return c >= '0' && c <= '9';
    }

    std::string LowerWord(std::string_view word)
    {
        std::string lower;
        for (char c : word)
            lower.push_back(LowerAscii(c));
        return lower;
    }

    // The index of the name that `word` abbreviates to three letters or more, or -1.
    int NameIndex(std::string_view word, std::span<const std::string_view> names)
    {
        const std::string lower = LowerWord(word);
        for (size_t i = 0; i < names.size(); ++i) {
            // The word must be a prefix of the full name: "Sept" gives 8, while "Ma" is too short
            // and "Marchx" too long. Three letters already tell all the names in each table apart,
            // so the first match is the only one.
            if (lower.size() >= 3 && names[i].starts_with(lower))
                return static_cast<int>(i);
        }
        return -1;
    }

    // Comments become one space each; an unclosed comment runs to the end.
    std::string StripComments(std::string_view text)
    {
        std::string out;
        int depth = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // A ')' outside a comment is copied here like other text, so `depth` cannot fall below
            // zero.
            if (depth == 0 && c != '(') {
                out.push_back(c);
            } else if (c == '\\') {
                // Inside a comment a backslash hides the next character, so "\)" does not close
                // it. Outside one, the branch above has already copied the backslash.
                ++i;
            } else if (c == '(') {
                // Comments nest: in "a (b (c) d) e" the first ')' only brings the depth from 2 to
                // 1, and the space is written at the second.
                ++depth;
            } else if (c == ')' && --depth == 0) {
                out.push_back(' ');
            }
        }
        return out;
    }

    // Reads forward over text it does not own, so the string behind the view must outlive the
    // cursor. `pos_` never passes the end of the text.
    class DateCursor {
    public:
        explicit DateCursor(std::string_view text)
            : text_(text)
        {
        }

        void SkipSpace()
        {
            while (pos_ < text_.size()
                && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
                ++pos_;
        }
        bool Take(char c)
        {
            if (pos_ >= text_.size() || text_[pos_] != c)
                return false;
            ++pos_;
            return true;
        }
        // The '\0' given at the end is no letter, digit or sign, so callers can test the result
        // without asking AtEnd first.
        char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
        bool AtEnd() const { return pos_ == text_.size(); }
        std::string_view Word() { return Run(IsAlpha); }
        // A number of `minDigits` to `maxDigits` digits, or -1; `*digits` tells how many it had.
        int Number(size_t minDigits, size_t maxDigits, size_t* digits = nullptr)
        {
            // The whole run of digits is consumed even when its length is refused: "20031" read
            // with a maximum of four gives -1, not 2003 with a digit left over. Callers ask for
            // four digits at most, which keeps `value` far from overflow.
            const std::string_view run = Run(IsDigit);
            if (digits)
                *digits = run.size();
            if (run.size() < minDigits || run.size() > maxDigits)
                return -1;
            int value = 0;
            for (char c : run)
                value = value * 10 + (c - '0');
            return value;
        }

    private:
        std::string_view Run(bool (*belongs)(char))
        {
            const size_t start = pos_;
            while (pos_ < text_.size() && belongs(text_[pos_]))
                ++pos_;
            return text_.substr(start, pos_ - start);
        }

        std::string_view text_;
        size_t pos_ = 0;
    };

    struct Fields {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, zoneMinutes = 0;
    };

    // `digits` is needed because the value alone is ambiguous. Two digits split at 50, so 49 is
    // 2049 and 50 is 1950; three digits count from 1900, so 103 is 2003; a four-digit year before
    // 1900 is refused.
    int FullYear(int year, size_t digits)
    {
        if (digits == 2)
            return year < 50 ? 2000 + year : 1900 + year;
        if (digits == 3)
            return 1900 + year;
        return year >= 1900 ? year : -1;
    }

    bool ParseDayMonthYear(DateCursor& cursor, Fields* fields)
    {
        cursor.SkipSpace();
        // A leading word must be a weekday name, but it is not compared with the date that
        // follows.
        if (IsAlpha(cursor.Peek())) {
            if (NameIndex(cursor.Word(), kWeekdays) < 0)
                return false;
            // The result is ignored on purpose: Take leaves the cursor in place when the character
            // is absent, which makes the full stop optional.
            cursor.Take('.');
            cursor.SkipSpace();
            if (cursor.Take(','))
                cursor.SkipSpace();
        }
        fields->day = cursor.Number(1, 2);
        cursor.SkipSpace();
        // An unknown month gives -1 + 1 = 0, which the test at the end refuses.
        fields->month = NameIndex(cursor.Word(), kMonths) + 1;
        cursor.Take('.');
        cursor.SkipSpace();
        size_t digits = 0;
        const int year = cursor.Number(2, 4, &digits);
        fields->year = year < 0 ? -1 : FullYear(year, digits);
        // Only the lower bounds are tested here. A day too large for its month, such as 31 April,
        // is caught by date.ok() in ParseMailDate.
        return fields->day > 0 && fields->month > 0 && fields->year > 0;
    }

    bool ParseTime(DateCursor& cursor, Fields* fields)
    {
        cursor.SkipSpace();
        fields->hour = cursor.Number(1, 2);
        cursor.SkipSpace();
        if (!cursor.Take(':'))
            return false;
        cursor.SkipSpace();
        fields->minute = cursor.Number(2, 2);
        cursor.SkipSpace();
        // Without a second colon the seconds keep their initial zero.
        if (cursor.Take(':')) {
            cursor.SkipSpace();
            fields->second = cursor.Number(2, 2);
        }
        // Second 60 is let through for leap seconds; in the final sum 23:59:60 equals midnight of
        // the next day.
        return fields->hour >= 0 && fields->hour <= 23 && fields->minute >= 0 && fields->minute <= 59
            && fields->second >= 0 && fields->second <= 60;
    }

    // Unknown alphabetic zones count as +0000, as do the military letters, whose signs
    // were published the wrong way round and so tell nothing.
    std::optional<int> NamedZoneMinutes(std::string_view word)
    {
        // A word of more than five letters is taken as malformed text, not as an unknown zone, and
        // makes the whole date fail.
        if (word.empty() || word.size() > 5)
            return std::nullopt;
        const std::string lower = LowerWord(word);
        for (const NamedZone& zone : kZones) {
            if (zone.name == lower)
                return zone.minutes;
        }
        return 0;
    }

    bool ParseZone(DateCursor& cursor, Fields* fields)
    {
        cursor.SkipSpace();
        const char sign = cursor.Peek();
        if (sign == '+' || sign == '-') {
            cursor.Take(sign);
            const int zone = cursor.Number(4, 4);
            if (zone < 0 || zone / 100 > 23 || zone % 100 > 59)
                return false;
            // "-0730" is read as 730, split into 7 hours and 30 minutes, and becomes -(7 * 60 +
            // 30) = -450.
            fields->zoneMinutes = (sign == '-' ? -1 : 1) * (zone / 100 * 60 + zone % 100);
            cursor.SkipSpace();
            // A name after the number, as in "+0200 CEST", must pass the length test, but the
            // numeric offset is the one that counts.
            if (IsAlpha(cursor.Peek()))
                return NamedZoneMinutes(cursor.Word()).has_value();
            return true;
        }
        // No zone at all leaves `zoneMinutes` at zero. Other text found here is left for the AtEnd
        // test in ParseMailDate to refuse.
        if (!IsAlpha(sign))
            return true;
        const std::optional<int> minutes = NamedZoneMinutes(cursor.Word());
        fields->zoneMinutes = minutes.value_or(0);
        return minutes.has_value();
    }

    chr::sys_seconds Seconds(int64_t seconds)
    {
        return chr::sys_seconds { chr::seconds { seconds } };
    }

} // namespace

std::optional<int64_t> ParseMailDate(std::string_view text)
{
    const std::string cleaned = StripComments(text);
    DateCursor cursor(cleaned);
    Fields fields;
    // The short-circuit order is required, as each step continues from the cursor position left by
    // the one before.
    if (!ParseDayMonthYear(cursor, &fields) || !ParseTime(cursor, &fields) || !ParseZone(cursor, &fields))
        return std::nullopt;
    cursor.SkipSpace();
    cursor.Take('.');
    cursor.SkipSpace();
    const chr::year_month_day date { chr::year { fields.year }, chr::month { static_cast<unsigned>(fields.month) },
        chr::day { static_cast<unsigned>(fields.day) } };
    // Both tests come before the conversion to days: the first refuses trailing text, the second
    // dates such as 30 February.
    if (!cursor.AtEnd() || !date.ok())
        return std::nullopt;
    const int64_t days = chr::sys_days { date }.time_since_epoch().count();
    // 14 May 2003 14:30 +0200 is day 12186 and 52200 seconds into it; taking off 120 * 60 leaves
    // 45000, which is 12:30 UTC.
    return days * 86400 + fields.hour * 3600 + fields.minute * 60 + fields.second - fields.zoneMinutes * 60;
}

std::string IsoUtc(int64_t seconds)
{
    // Rounding down, not towards zero, keeps the time of day positive before 1970: second -1 falls
    // in day -1 at 23:59:59.
    const chr::sys_days days = chr::floor<chr::days>(Seconds(seconds));
    const chr::year_month_day date { days };
    const chr::hh_mm_ss time { Seconds(seconds) - days };
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return text;
}

std::string AsctimeUtc(int64_t seconds)
{
    static constexpr const char* kDayNames[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static constexpr const char* kMonthNames[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const chr::sys_days days = chr::floor<chr::days>(Seconds(seconds));
    const chr::year_month_day date { days };
    const chr::hh_mm_ss time { Seconds(seconds) - days };
    char text[48];
    // The day is padded with a space, not a zero, as asctime does. c_encoding() counts from Sunday
    // as 0, which is why the day names start there.
    std::snprintf(text, sizeof text, "%s %s %2u %02d:%02d:%02d %d", kDayNames[chr::weekday { days }.c_encoding()],
        kMonthNames[static_cast<unsigned>(date.month()) - 1], static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(date.year()));
    return text;
}

std::string NameDate(int64_t seconds)
{
    const std::string iso = IsoUtc(seconds);
    // The offsets rely on a four-digit year: the date fills positions 0 to 9, the hour 11 and 12,
    // the minutes 14 and 15, so the 'T' and the colons drop out.
    return iso.substr(0, 10) + " " + iso.substr(11, 2) + iso.substr(14, 2);
}

} // namespace vantrel
