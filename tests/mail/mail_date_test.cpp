// Mail dates: the forms real messages carry, the nonsense that must be refused, and the
// UTC texts made from a date.
#include "mail/mail_date.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    // Compares ParseMailDate with the seconds expected for a table of date texts, and the three
    // UTC formatters with the texts expected for a table of seconds. One parameterised test serves
    // both date tables: a row with a number must parse to exactly that number, a row with
    // std::nullopt must be refused. Most accepted rows spell the same moment, kMay14, in another
    // way, so a failure points at the one feature that the row varies. The formatters have a plain
    // loop of their own and do not depend on the parser.
    constexpr int64_t kMay14 = 1052915400; // 2003-05-14 12:30:00 UTC

    struct DateCase {
        std::string name;
        std::string text;
        // Seconds since 1970 in UTC, negative before it; std::nullopt means that the text must be
        // refused.
        std::optional<int64_t> seconds;
    };

    // googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // DateCase. Without it a failing case would be printed as raw bytes.
    void PrintTo(const DateCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class MailDate : public ::testing::TestWithParam<DateCase> { };

    TEST_P(MailDate, Parses)
    {
        EXPECT_EQ(ParseMailDate(GetParam().text), GetParam().seconds) << GetParam().text;
    }

    // The zone is subtracted from the local time: 14:30 +0200 and 07:00 -0530 are both 12:30 UTC.
    // Two-digit years up to 49 belong to 2000 and later, from 50 on to the 1900s, and a
    // three-digit year counts from 1900, so 103 is 2003. A zone name that is not known shifts
    // nothing: 12:30 CEST stays 12:30, and after a numeric zone the name is ignored. In
    // NestedComment the escaped parenthesis closes nothing, so two plain ones are needed to end
    // the comment.
    INSTANTIATE_TEST_SUITE_P(Accepted, MailDate,
        ::testing::Values(DateCase { "Full", "Wed, 14 May 2003 12:30:00 +0000", kMay14 },
            DateCase { "NoWeekday", "14 May 2003 12:30:00 +0000", kMay14 },
            DateCase { "NoSeconds", "Wed, 14 May 2003 12:30 +0000", kMay14 },
            DateCase { "EastZone", "Wed, 14 May 2003 14:30:00 +0200", kMay14 },
            DateCase { "WestHalfHourZone", "Wed, 14 May 2003 07:00:00 -0530", kMay14 },
            DateCase { "PreviousDayInUtc", "Thu, 15 May 2003 01:30:00 +1300", kMay14 },
            DateCase { "TwoDigitYear03", "14 May 03 12:30:00 +0000", kMay14 },
            DateCase { "TwoDigitYear49", "14 May 49 12:30:00 +0000", 2504608200 },
            DateCase { "TwoDigitYear50", "14 May 50 12:30:00 +0000", -619615800 },
            DateCase { "TwoDigitYear99", "14 May 99 12:30:00 +0000", 926685000 },
            DateCase { "ThreeDigitYear", "14 May 103 12:30:00 +0000", kMay14 },
            DateCase { "Gmt", "14 May 2003 12:30:00 GMT", kMay14 },
            DateCase { "Ut", "14 May 2003 12:30:00 UT", kMay14 },
            DateCase { "Est", "14 May 2003 07:30:00 EST", kMay14 },
            DateCase { "Edt", "14 May 2003 08:30:00 edt", kMay14 },
            DateCase { "Pdt", "14 May 2003 05:30:00 PDT", kMay14 },
            DateCase { "Cst", "14 May 2003 06:30:00 CST", kMay14 },
            DateCase { "MilitaryLetterIsUtc", "14 May 2003 12:30:00 A", kMay14 },
            DateCase { "UnknownZoneNameIsUtc", "14 May 2003 12:30:00 CEST", kMay14 },
            DateCase { "MissingZoneIsUtc", "Wed, 14 May 2003 12:30:00", kMay14 },
            DateCase { "NestedComment", "Wed, 14 May 2003 14:30:00 +0200 (CEST (summer \\) time))", kMay14 },
            DateCase { "CommentInside", "Wed, 14 (the day) May 2003 12:30:00 +0000", kMay14 },
            DateCase { "ExtraSpaces", "  Wed ,  14   May\t 2003  12 : 30 : 00   +0000  ", kMay14 },
            DateCase { "UpperCaseNames", "WED, 14 MAY 2003 12:30:00 +0000", kMay14 },
            DateCase { "FullNames", "Wednesday, 14 May 2003 12:30:00 +0000", kMay14 },
            DateCase { "TrailingDot", "Wed, 14 May 2003 12:30:00 +0000.", kMay14 },
            DateCase { "ZoneNameAfterNumber", "Wed, 14 May 2003 14:30:00 +0200 CEST", kMay14 },
            DateCase { "SingleDigitDayAndHour", "Sun, 5 Jan 2003 7:04:09 +0000", 1041750249 },
            DateCase { "LeapDay", "Sun, 29 Feb 2004 00:00:00 +0000", 1078012800 },
            DateCase { "EndOfLeapDay2000", "29 Feb 2000 23:59:59 -0000", 951868799 }),
        CaseName());

    // Values out of range are refused, not carried over: 24:00:00 does not become the next day. 29
    // February fails for 2003, while the accepted table has it for 2004 and 2000. A word after the
    // zone is allowed above, but "x1" with its digit is not. AsctimeOrder is the very form that
    // AsctimeUtc writes, so that text cannot be read back with ParseMailDate.
    INSTANTIATE_TEST_SUITE_P(Refused, MailDate,
        ::testing::Values(DateCase { "Empty", "", std::nullopt },
            DateCase { "Words", "yesterday at noon", std::nullopt },
            DateCase { "Day32", "32 May 2003 12:30:00 +0000", std::nullopt },
            DateCase { "Day0", "0 May 2003 12:30:00 +0000", std::nullopt },
            DateCase { "April31", "31 Apr 2003 12:30:00 +0000", std::nullopt },
            DateCase { "Feb29NotLeap", "29 Feb 2003 12:30:00 +0000", std::nullopt },
            DateCase { "Hour24", "14 May 2003 24:00:00 +0000", std::nullopt },
            DateCase { "Minute60", "14 May 2003 12:60:00 +0000", std::nullopt },
            DateCase { "Second61", "14 May 2003 12:30:61 +0000", std::nullopt },
            DateCase { "UnknownMonth", "14 Mai 2003 12:30:00 +0000", std::nullopt },
            DateCase { "UnknownWeekday", "Foo, 14 May 2003 12:30:00 +0000", std::nullopt },
            DateCase { "OneDigitYear", "14 May 3 12:30:00 +0000", std::nullopt },
            DateCase { "FiveDigitYear", "14 May 20030 12:30:00 +0000", std::nullopt },
            DateCase { "YearBefore1900", "14 May 1850 12:30:00 +0000", std::nullopt },
            DateCase { "ZoneHours25", "14 May 2003 12:30:00 +2500", std::nullopt },
            DateCase { "ZoneMinutes60", "14 May 2003 12:30:00 +0060", std::nullopt },
            DateCase { "ZoneThreeDigits", "14 May 2003 12:30:00 +020", std::nullopt },
            DateCase { "ZoneWithColon", "14 May 2003 12:30:00 +02:00", std::nullopt },
            DateCase { "TrailingJunk", "14 May 2003 12:30:00 +0000 x1", std::nullopt },
            DateCase { "NoTime", "14 May 2003", std::nullopt },
            DateCase { "AsctimeOrder", "Wed May 14 12:30:00 2003", std::nullopt }),
        CaseName());

    TEST(MailDateText, FormatsUtc)
    {
        struct Row {
            int64_t seconds;
            const char* iso;
            const char* asctime;
            const char* name;
        };
        // The row for -1 needs rounding down to the day before: plain division would truncate to
        // day 0 and leave a negative time. The asctime form pads a one-digit day with a space and
        // has no line end, and the name form drops the seconds without rounding, so 07:04:09 gives
        // 0704.
        const Row rows[] = {
            { 0, "1970-01-01T00:00:00Z", "Thu Jan  1 00:00:00 1970", "1970-01-01 0000" },
            { kMay14, "2003-05-14T12:30:00Z", "Wed May 14 12:30:00 2003", "2003-05-14 1230" },
            { -1, "1969-12-31T23:59:59Z", "Wed Dec 31 23:59:59 1969", "1969-12-31 2359" },
            { 951868799, "2000-02-29T23:59:59Z", "Tue Feb 29 23:59:59 2000", "2000-02-29 2359" },
            { 1041750249, "2003-01-05T07:04:09Z", "Sun Jan  5 07:04:09 2003", "2003-01-05 0704" },
        };
        for (const Row& row : rows) {
            // The rows share the same three checks, so the trace is what tells which one failed.
            SCOPED_TRACE(row.seconds);
            EXPECT_EQ(IsoUtc(row.seconds), row.iso);
            EXPECT_EQ(AsctimeUtc(row.seconds), row.asctime);
            EXPECT_EQ(NameDate(row.seconds), row.name);
        }
    }

} // namespace
} // namespace vantrel::testing
