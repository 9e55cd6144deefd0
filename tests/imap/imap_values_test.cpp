// The account's address, the values the commands carry, and the resume record's file.
#include "imap/imap_account.h"
#include "imap/imap_command.h"
#include "imap/message_facts.h"
#include "imap/upload_record.h"
#include "support/case_name.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    // Checks the plain values around an upload without a server: URLs, loopback addresses, dates,
    // quoted strings, search criteria and header comparison, then the resume record on disk. The
    // URL cases are a table run through ParseImapUrl, and the other value tests call one function
    // with literals. Where a value cannot be expressed the functions answer with nullopt, while
    // ParseImapUrl also fills an ImapError. The record tests share a fixture that gives them a
    // temporary folder, and they write through one UploadRecord and read back through another or
    // after damaging the file.
    struct UrlCase {
        std::string name;
        std::string url;
        bool ok;
        bool implicitTls;
        std::string host;
        uint16_t port;
        std::string user;
        std::string folder;
    };

    void PrintTo(const UrlCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class ImapUrl : public ::testing::TestWithParam<UrlCase> { };

    TEST_P(ImapUrl, Reads)
    {
        const UrlCase& c = GetParam();
        ImapError error;
        const auto account = ParseImapUrl(c.url, &error);
        ASSERT_EQ(account.has_value(), c.ok) << Describe(error);
        // A refused URL has no account to look into, so the test ends here, and the fields after
        // ok are only fillers in those rows.
        if (!c.ok) {
            EXPECT_EQ(error.kind, ImapErrorKind::BadAddress);
            return;
        }
        EXPECT_EQ(account->implicitTls, c.implicitTls);
        EXPECT_EQ(account->host, c.host);
        EXPECT_EQ(account->port, c.port);
        EXPECT_EQ(account->user, c.user);
        EXPECT_EQ(account->folder, c.folder);
    }

    // Without a port, imaps means 993. The last @ separates user and host, so an address works as
    // user name with its own @ plain or as %40. Brackets around an IPv6 host are removed, and the
    // folder loses its leading slash but keeps inner ones. Ports 0 and 65536 lie just outside the
    // range, and "%4@" lacks the second hex digit.
    INSTANTIATE_TEST_SUITE_P(Addresses, ImapUrl,
        ::testing::Values(
            UrlCase { "Imaps", "imaps://ann@mail.example/Rescued", true, true, "mail.example", 993, "ann", "Rescued" },
            UrlCase { "StartTls", "imap://ann@mail.example:1143/", true, false, "mail.example", 1143, "ann", "" },
            UrlCase { "AtInUser", "imaps://ann%40example.org@mail.example/A/B", true, true, "mail.example", 993,
                "ann@example.org", "A/B" },
            UrlCase { "LastAtSplits", "imaps://ann@example.org@mail.example", true, true, "mail.example", 993,
                "ann@example.org", "" },
            UrlCase { "V6", "imaps://u@[::1]:10993/Old%20Mail", true, true, "::1", 10993, "u", "Old Mail" },
            UrlCase { "Utf8Folder", "imaps://u@h/Entw%C3%BCrfe", true, true, "h", 993, "u", "Entw\xC3\xBCrfe" },
            UrlCase { "OtherScheme", "https://u@h/", false, false, "", 0, "", "" },
            UrlCase { "PortZero", "imaps://u@h:0/", false, false, "", 0, "", "" },
            UrlCase { "PortTooBig", "imaps://u@h:65536/", false, false, "", 0, "", "" },
            UrlCase { "BadPercent", "imaps://u%4@h/", false, false, "", 0, "", "" },
            UrlCase { "NoHost", "imaps://u@/x", false, false, "", 0, "", "" }),
        CaseName());

    TEST(ImapValues, LoopbackOnlyAsAnAddress)
    {
        for (const char* yes : { "127.0.0.1", "127.1.2.3", "::1" })
            EXPECT_TRUE(IsLoopbackAddress(yes)) << yes;
        for (const char* no : { "localhost", "128.0.0.1", "127.0.0.256", "127.0.0", "127.0.0.1.example", "10.0.0.1" })
            EXPECT_FALSE(IsLoopbackAddress(no)) << no;
    }

    // Times before 1970 are negative and must still format: -86400 is one day before the epoch.
    // The last value is the first second for which four digits of year are not enough.
    TEST(ImapValues, InternalDates)
    {
        EXPECT_EQ(InternalDate(1052915400), "\"14-May-2003 12:30:00 +0000\"");
        EXPECT_EQ(InternalDate(0), "\"01-Jan-1970 00:00:00 +0000\"");
        EXPECT_EQ(InternalDate(-86400), "\"31-Dec-1969 00:00:00 +0000\"");
        EXPECT_EQ(InternalDate(253402300800), std::nullopt); // year 10000
    }

    // The flag says whether bytes above ASCII may appear. A line break is refused even with it
    // set, because a quoted string cannot hold one and it would end the command line early.
    TEST(ImapValues, QuotedStrings)
    {
        EXPECT_EQ(QuotedString("a \"b\" \\c", false), "\"a \\\"b\\\" \\\\c\"");
        EXPECT_EQ(QuotedString("line\r\nbreak", true), std::nullopt);
        EXPECT_EQ(QuotedString("caf\xC3\xA9", false), std::nullopt);
        EXPECT_EQ(QuotedString("caf\xC3\xA9", true), "\"caf\xC3\xA9\"");
    }

    TEST(ImapValues, SearchCriteriaFindTheMessage)
    {
        // A Message-ID is enough alone. The folded header is joined to one line, and the quote
        // inside it is escaped for the command.
        EXPECT_EQ(SearchCriteria(ReadMessageFacts("Subject: x\r\nMessage-ID:\r\n <a\"1@b>\r\n\r\nbody\r\n")),
            "HEADER Message-ID \"<a\\\"1@b>\"");
        const std::string noId = "Date: Wed, 14 May 2003 12:30:00 +0000\nSubject: x\n\nbody\n";
        const MessageFacts facts = ReadMessageFacts(noId);
        // The size is counted as if each line ended in CRLF: the text has four bare line feeds, so
        // four bytes are added.
        EXPECT_EQ(facts.crlfSize, noId.size() + 4);
        EXPECT_EQ(facts.date, 1052915400);
        // LARGER and SMALLER both exclude their own value, so size + 3 and size + 5 leave exactly
        // size + 4, the CRLF size.
        EXPECT_EQ(SearchCriteria(facts),
            "HEADER Date \"Wed, 14 May 2003 12:30:00 +0000\" LARGER " + std::to_string(noId.size() + 3) + " SMALLER "
                + std::to_string(noId.size() + 5));
        // With neither Message-ID nor Date only the size is left: "X: y" and two line ends make 8
        // bytes, between 7 and 9.
        EXPECT_EQ(SearchCriteria(ReadMessageFacts("X: y\r\n\r\n")), "LARGER 7 SMALLER 9");
    }

    // The first argument is the header as the server returns it, the second the whole local
    // message. Line ends and the body do not count, but an additional header line does, so
    // matching the beginning is not enough.
    TEST(ImapValues, SameHeaderTellsMessagesOfOneDateAndSizeApart)
    {
        const std::string lf = "Date: d\nSubject: twin a\n\nbody\n";
        EXPECT_TRUE(SameHeader("Date: d\r\nSubject: twin a\r\n\r\n", lf)); // the server made the lines CRLF
        EXPECT_TRUE(SameHeader("Date: d\r\nSubject: twin a\r\n\r\n", "Date: d\r\nSubject: twin a\r\n\r\nbody"));
        EXPECT_FALSE(SameHeader("Date: d\r\nSubject: twin b\r\n\r\n", lf));
        EXPECT_FALSE(SameHeader("Date: d\r\nSubject: twin a\r\nX: more\r\n\r\n", lf));
        // Without a blank line a server takes the whole message for its header.
        EXPECT_TRUE(SameHeader("rest of a cut message\r\nline two\r\n", "rest of a cut message\nline two\n"));
        EXPECT_FALSE(SameHeader("rest of a cut message\r\nline 2\r\n", "rest of a cut message\nline two\n"));
    }

    class RecordFile : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // The name can repeat from one run to the next, so leftovers are removed before the
            // test as well as after it.
            folder_ = std::filesystem::temp_directory_path()
                / ("vantrel-imap-record-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
            std::filesystem::remove_all(folder_);
        }
        void TearDown() override { std::filesystem::remove_all(folder_); }
        // Two levels below folder_, and neither exists when a test starts, so Save has to create
        // them.
        std::string Folder() const { return (folder_ / "state" / "vantrel").string(); }

        std::filesystem::path folder_;
        RecordIdentity identity_ { "imaps://ann@h:993", "Rescued", "/m/Inbox.dbx" };
    };

    TEST_F(RecordFile, RoundTripsAndRefusesAnotherUpload)
    {
        UploadRecord record(PlatformFiles(), Folder(), identity_);
        // An ImapError is true when set, so ASSERT_FALSE means success. A record that has no file
        // yet loads as empty and is not an error.
        ASSERT_FALSE(record.Load());
        EXPECT_TRUE(record.Empty());
        record.SetUidValidity(77);
        record.Set("1", RecordEntry { RecordEntry::State::Uploaded, 10, "d1", 5 });
        record.Set("2", RecordEntry { RecordEntry::State::Sent, 20, "d2", 0 });
        ASSERT_FALSE(record.Save());
        // A second object for the same identity can only know what Save wrote to disk.
        UploadRecord again(PlatformFiles(), Folder(), identity_);
        ASSERT_FALSE(again.Load());
        EXPECT_EQ(again.UidValidity(), 77u);
        ASSERT_NE(again.Find("1"), nullptr);
        EXPECT_EQ(again.Find("1")->uid, 5u);
        ASSERT_NE(again.Find("2"), nullptr);
        EXPECT_EQ(again.Find("2")->state, RecordEntry::State::Sent);
        // Puts the file where the other identity looks for its own. Load then finds a readable
        // record, and must refuse it because of the identity stored inside, not because of its
        // name.
        std::filesystem::rename(record.Path(), Folder() + "/" + RecordFileName({ "other", "Rescued", "/m/Inbox.dbx" }));
        UploadRecord other(PlatformFiles(), Folder(), { "other", "Rescued", "/m/Inbox.dbx" });
        EXPECT_EQ(other.Load().kind, ImapErrorKind::Record);
    }

    TEST_F(RecordFile, AGarbledRecordIsAnErrorAndStays)
    {
        UploadRecord record(PlatformFiles(), Folder(), identity_);
        ASSERT_FALSE(record.Save());
        // The temporary stream closes at the end of the statement, so the cut-off JSON is on disk
        // before Load reads it.
        std::ofstream(record.Path(), std::ios::trunc) << "{\"format\":";
        EXPECT_EQ(record.Load().kind, ImapErrorKind::Record);
        // Load must not delete or replace what it cannot read.
        EXPECT_TRUE(std::filesystem::exists(record.Path()));
    }

} // namespace
} // namespace vantrel::testing
