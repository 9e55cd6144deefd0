// The .eml writer: names and times from the header, the bytes unchanged, names that never
// collide and stay safe, and failures reported per message.
#include "mail/name_checks.h"
#include "mail/unique_names.h"
#include "output/eml_writer.h"
#include "output_support.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace vantrel::testing {
namespace {

    // Drives an EmlWriter through a whole recovery run on an in-memory file system, then reads
    // back what landed in the output folder. The tests share one path: message strings become a
    // mailbox, RunInto recovers it into the writer, and names, bytes and times are compared with
    // the input. Two suites take their cases from tables, one with exact expected names and one
    // with awkward subjects checked only against general rules. Between them, a bulk test looks
    // for name clashes across a large run.
    constexpr int64_t kMay14 = 1052915400; // Wed, 14 May 2003 12:30:00 +0000

    struct NamingCase {
        std::string name;
        std::string message;
        NameStyle style;
        std::string file;
        // Empty when the header has no date that can be read; the file must then have no modified
        // time set.
        std::optional<int64_t> time;
    };

    std::string Long(char c, size_t count)
    {
        return std::string(count, c);
    }

    // GoogleTest finds this by argument-dependent lookup, so a failing case shows its name instead
    // of a message that may be 70,000 bytes long.
    void PrintTo(const NamingCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class EmlNaming : public ::testing::TestWithParam<NamingCase> { };

    TEST_P(EmlNaming, NamesAndDatesTheFileAndKeepsTheBytes)
    {
        const NamingCase& c = GetParam();
        MemoryFiles files;
        EmlWriter writer(files, kOut, { c.style, true });
        // The extra first message takes number 0, so the case's own message is number 1. That is
        // why the numbered cases expect mail_1.eml and the checks read reports[1].
        std::vector<MessageReport> reports = RunInto(files, MailboxOf({ "Subject: first\r\n\r\n", c.message }), writer);
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[1].outcome, MessageOutcome::Complete);
        // The record describes the message written last, which here is the case's own.
        EXPECT_EQ(writer.Record().file, c.file);
        EXPECT_EQ(Text(files.Find(kOut + "/" + c.file)), c.message);
        EXPECT_EQ(files.ModifiedTime(kOut + "/" + c.file), c.time);
    }

    // 14:30 at +0200 is 12:30 UTC, so the expected name carries 1230 and the time is kMay14; the
    // colon of "Re:" does not reach the name.
    const std::string kDated = "Date: Wed, 14 May 2003 14:30:00 +0200\r\nSubject: Re: meeting notes\r\n\r\n";

    // In HeaderOverManyChunks the padding puts the Date line at byte 3021, in the sixth 512-byte
    // chunk, so the header has to be gathered across chunks. The 70,000-byte header passes 65,536
    // bytes without a blank line, yet its subject still names the file.
    INSTANTIATE_TEST_SUITE_P(Messages, EmlNaming,
        ::testing::Values(NamingCase { "DateAndSubject", kDated + "body\r\n", NameStyle::DateSubject,
                              "2003-05-14 1230 - Re meeting notes.eml", kMay14 },
            NamingCase { "NumberedButDated", kDated + "body\r\n", NameStyle::Number, "mail_1.eml", kMay14 },
            NamingCase { "HeaderOverManyChunks",
                "Subject: big\nX-Pad: " + Long('p', 3000) + "\nDate: 14 May 2003 12:30 +0000\n\n" + Long('b', 5000),
                NameStyle::DateSubject, "2003-05-14 1230 - big.eml", kMay14 },
            NamingCase {
                "NoDate", "Subject: when\r\n\r\nbody", NameStyle::DateSubject, "undated - when.eml", std::nullopt },
            NamingCase { "BadDate", "Date: soon\r\nSubject: x\r\n\r\n", NameStyle::Number, "mail_1.eml", std::nullopt },
            NamingCase { "NoHeaderEndWithin64KiB", "Subject: endless\r\nX: " + Long('h', 70'000),
                NameStyle::DateSubject, "undated - endless.eml", std::nullopt },
            NamingCase {
                "NoHeaderAtAll", Long('\x01', 40), NameStyle::DateSubject, "undated - (no subject).eml", std::nullopt },
            NamingCase { "ShortMessageInOneChunk", "Subject: short\n\nx", NameStyle::DateSubject, "undated - short.eml",
                std::nullopt }),
        CaseName());

    // Repeated subjects and dates, equal but for case: 10,000 messages, 10,000 files.
    TEST(EmlNames, NeverCollideOverTenThousandMessages)
    {
        const char* subjects[] = { "Meeting", "MEETING", "meeting", "Re: Meeting", "Re Meeting", "", "Ärger", "ärger" };
        // The first two dates differ only in seconds, which the name leaves out, so both give the
        // same stamp.
        const char* dates[] = { "Wed, 14 May 2003 12:30:00 +0000", "Wed, 14 May 2003 12:30:59 +0000", "bad" };
        std::vector<std::string> messages;
        for (int i = 0; i < 10'000; ++i) {
            // As 3 and 8 share no factor, all 24 pairs of date and subject occur, each over 400
            // times. The number in the body keeps every message distinct, so a lost or overwritten
            // one shows.
            messages.push_back(std::string("Date: ") + dates[i % 3] + "\r\nSubject: " + subjects[i % 8]
                + "\r\n\r\nbody " + std::to_string(i) + "\r\n");
        }
        MemoryFiles files;
        EmlWriter writer(files, kOut, { NameStyle::DateSubject, true });
        std::vector<MessageReport> reports = RunInto(files, MailboxOf(messages), writer);
        ASSERT_EQ(reports.size(), messages.size());
        std::vector<std::string> names = OutputNames(files);
        std::set<std::string> folded;
        std::multiset<std::string> contents;
        for (const std::string& file : names) {
            // A set drops repeats, so it reaches the message count only if no two names share a
            // key.
            folded.insert(UniqueNames::Key(file));
            contents.insert(Text(files.Find(kOut + "/" + file)));
        }
        EXPECT_EQ(names.size(), messages.size());
        EXPECT_EQ(folded.size(), messages.size());
        EXPECT_EQ(contents, std::multiset<std::string>(messages.begin(), messages.end()));
        EXPECT_EQ(Text(files.Find(kOut + "/" + writer.Record().file)), messages.back());
    }

    struct HostileCase {
        std::string name;
        std::string subject;
    };

    void PrintTo(const HostileCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class HostileSubject : public ::testing::TestWithParam<HostileCase> { };

    TEST_P(HostileSubject, GivesASafeNameInsideTheFolder)
    {
        MemoryFiles files;
        EmlWriter writer(files, kOut, { NameStyle::DateSubject, true });
        std::string message = "Subject: " + GetParam().subject + "\r\n\r\nbody";
        // Sending the same message twice forces a clash, so the name altered to be unique must
        // meet the same rules as the first.
        RunInto(files, MailboxOf({ message, message }), writer);
        std::vector<std::string> names = OutputNames(files);
        ASSERT_EQ(names.size(), 2u);
        for (const std::string& file : names) {
            ASSERT_TRUE(file.ends_with(".eml"));
            // The last four characters are the extension just asserted; only the part before it is
            // checked.
            ExpectSafeName(std::string_view(file).substr(0, file.size() - 4));
            EXPECT_LE(file.size(), 150u);
            EXPECT_EQ(Text(files.Find(kOut + "/" + file)), message);
        }
    }

    INSTANTIATE_TEST_SUITE_P(Subjects, HostileSubject,
        ::testing::Values(HostileCase { "ParentFolders", "../../etc/passwd" },
            HostileCase { "Backslashes", "..\\..\\Windows\\win.ini" }, HostileCase { "DeviceName", "CON" },
            HostileCase { "DeviceWithExtension", "lpt1.txt" }, HostileCase { "OnlyDots", "..." },
            HostileCase { "ControlCharacters", std::string("a\x01\x1f\x7f b\tc") },
            HostileCase { "ReservedCharacters", "<>:\"|?*" }, HostileCase { "ThousandBytes", Long('x', 1000) },
            HostileCase { "ThousandBytesOfUtf8",
                [] {
                    std::string s;
                    // 500 two-byte characters make 1000 bytes, so shortening the name at an
                    // arbitrary byte could split one.
                    for (int i = 0; i < 500; ++i) {
                        s += "\xC3\xA9";
                    }
                    return s;
                }() },
            HostileCase { "InvalidUtf8", "\xff\xfe\xc3" },
            HostileCase { "EncodedSlashes", "=?utf-8?Q?=2E=2E=2F=2E=2E?=" },
            HostileCase { "TrailingDotsAndSpaces", "name. . ." }),
        CaseName());

} // namespace
} // namespace vantrel::testing
