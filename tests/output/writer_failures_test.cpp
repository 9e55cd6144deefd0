// Failures of the .eml and mbox writers come out per message, as the plain writer's do, and
// the mbox holds the messages in mboxrd form, in their order.
#include "output/eml_writer.h"
#include "output/index_file.h"
#include "output/mbox_sink.h"
#include "output_support.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace vantrel::testing {
namespace {

    using Expected = std::vector<std::pair<MessageOutcome, FileError>>;

    // Each message is 20 bytes long, which the disk-full cases count on. None has a Date header,
    // so names made from date and subject come out as "undated - a.eml" and so on, the names the
    // faults are aimed at.
    const std::vector<std::string> kThree
        = { "Subject: a\r\n\r\nAAAA\r\n", "Subject: b\r\n\r\nBBBB\r\n", "Subject: c\r\n\r\nCCCC\r\n" };

    // One row of the table below: `fault` arms the in-memory files, and `expected` holds one
    // outcome and error for each message, in mailbox order.
    struct FailureCase {
        std::string name;
        bool mbox;
        std::function<void(FileFaults&)> fault;
        Expected expected;
    };

    void PrintTo(const FailureCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class WriterFailure : public ::testing::TestWithParam<FailureCase> { };

    TEST_P(WriterFailure, IsReportedForItsMessage)
    {
        const FailureCase& c = GetParam();
        MemoryFiles files;
        // The fault is armed before the sink exists, so it also covers whatever the sink does
        // while it is being constructed.
        c.fault(files.faults);
        std::unique_ptr<MessageSink> sink;
        if (c.mbox) {
            sink = std::make_unique<MboxSink>(files, kOut, "box.mbox");
        } else {
            sink = std::make_unique<EmlWriter>(files, kOut, EmlWriterOptions { NameStyle::DateSubject, true });
        }
        std::vector<MessageReport> reports = RunInto(files, MailboxOf(kThree), *sink);
        Expected got;
        for (const MessageReport& report : reports) {
            got.emplace_back(report.outcome, report.error);
        }
        // Comparing whole lists also catches a missing or an extra report, not just a wrong
        // outcome.
        EXPECT_EQ(got, c.expected);
        // The sink has to go before the count is taken, since a sink may hold its file open
        // between messages. `files` is declared first and so outlives it.
        sink.reset();
        EXPECT_EQ(files.OpenCount(), 0u);
    }

    constexpr auto kOk = std::make_pair(MessageOutcome::Complete, FileError::None);

    // With 23 bytes of disk, the first .eml takes 20 and the second fails after 3. In the mbox a
    // message takes 44 bytes of "From " line, its own 20 and a blank line of 1, so 65 fit in 100
    // but 130 do not. Once space has run out, the third message reports OutputFull with no error
    // of its own. After a torn mbox write, the third is refused with the earlier Io error rather
    // than appended behind the torn one.
    INSTANTIATE_TEST_SUITE_P(Faults, WriterFailure,
        ::testing::Values(
            FailureCase { "EmlCannotCreate", false, [](FileFaults& f) { f.failOutputOpen = { "out/undated - b.eml" }; },
                { kOk, { MessageOutcome::CannotCreate, FileError::NoPermission }, kOk } },
            FailureCase { "EmlWriteFails", false, [](FileFaults& f) { f.failWritesTo = { "out/undated - b.eml" }; },
                { kOk, { MessageOutcome::WriteFailed, FileError::Io }, kOk } },
            FailureCase { "EmlDiskFull", false, [](FileFaults& f) { f.diskSpace = kThree[0].size() + 3; },
                { kOk, { MessageOutcome::WriteFailed, FileError::NoSpace },
                    { MessageOutcome::OutputFull, FileError::None } } },
            FailureCase { "MboxCannotCreate", true, [](FileFaults& f) { f.failOutputOpen = { "out/box.mbox" }; },
                Expected(3, { MessageOutcome::CannotCreate, FileError::NoPermission }) },
            FailureCase { "MboxWriteFailsAndNoMessageFollowsATornOne", true, [](FileFaults& f) { f.failWrite = 2; },
                { kOk, { MessageOutcome::WriteFailed, FileError::Io },
                    { MessageOutcome::CannotCreate, FileError::Io } } },
            FailureCase { "MboxDiskFull", true, [](FileFaults& f) { f.diskSpace = 100; },
                { kOk, { MessageOutcome::WriteFailed, FileError::NoSpace },
                    { MessageOutcome::OutputFull, FileError::None } } }),
        CaseName());

    // A time that cannot be set must not turn a written message into a failed one. Two of the
    // three messages carry a date, so the count is 2: the third starts with its blank line, has no
    // headers and gives no time to set.
    TEST(EmlTimes, ThatCannotBeSetAreCountedAndTheMessagesStillWritten)
    {
        MemoryFiles files;
        files.faults.failSetTimes = true;
        EmlWriter writer(files, kOut, { NameStyle::Number, true });
        std::string dated = "Date: 14 May 2003 12:30 +0000\r\n\r\nx";
        std::vector<MessageReport> reports = RunInto(files, MailboxOf({ dated, dated, "\r\nundated" }), writer);
        ASSERT_EQ(reports.size(), 3u);
        for (const MessageReport& report : reports) {
            EXPECT_EQ(report.outcome, MessageOutcome::Complete);
        }
        EXPECT_EQ(writer.TimesNotSet(), 2u);
        // Numbers in file names start at 0, so this is the second message.
        EXPECT_EQ(Text(files.Find("out/mail_1.eml")), dated);
    }

    TEST(Mbox, HoldsEveryMessageInOrderInMboxrdForm)
    {
        MemoryFiles files;
        MboxSink sink(files, kOut, "box.mbox");
        // The first message has bare LF line ends, a line starting "From ", one already quoted and
        // no final line end. The "From:" header must stay unquoted, as it has a colon where the
        // separator has a space.
        std::vector<std::string> messages = { "From: Ann <ann@example.org>\nDate: 14 May 2003 12:30 +0000\n\n"
                                              "From here\n>From there\nno line end",
            "Subject: two\r\n\r\nbody\r\n" };
        MailboxBuilder mailbox = MailboxOf(messages);
        mailbox.Chunk(20'000, 30'000, "Subject: broken\n\nhalf"); // its link leads past the end
        std::vector<MessageReport> reports = RunInto(files, mailbox, sink);
        ASSERT_EQ(reports.size(), 3u);
        EXPECT_EQ(reports[2].outcome, MessageOutcome::ChainBroken);
        // The size reported is that of the message itself, without the separator line, the added
        // ">" signs or the line ends put after it.
        EXPECT_EQ(reports[0].bytes, messages[0].size());
        EXPECT_EQ(sink.Record().label, "box.mbox, message 3");
        // The separator takes its sender and time from the headers, or MAILER-DAEMON and the epoch
        // where there are none. Quoting adds one ">" to lines that start with "From " after any
        // number of ">", so it can be undone. The broken third message still keeps the text that
        // was read.
        EXPECT_EQ(Text(files.Find("out/box.mbox")),
            "From ann@example.org Wed May 14 12:30:00 2003\n" + messages[0].substr(0, messages[0].find("From here"))
                + ">From here\n>>From there\nno line end\n\n" + "From MAILER-DAEMON Thu Jan  1 00:00:00 1970\n"
                + messages[1] + "\n" + "From MAILER-DAEMON Thu Jan  1 00:00:00 1970\nSubject: broken\n\nhalf\n\n");
    }

    TEST(Index, ListsEveryMessageAsRfc4180Rows)
    {
        // Quotes and commas force a field into quotes, with inner quotes doubled, while the
        // message id needs none. The time 1052915400 is 2003-05-14T12:30:00Z.
        MessageRecord record { "a.eml", "a.eml", { 1052915400, "\"Ann\" <a@x>", "Hi, there", "<1@x>" } };
        std::vector<IndexRow> rows = { MakeIndexRow(record, 12, "complete"), MakeIndexRow({}, 0, "output full") };
        EXPECT_EQ(IndexCsv(rows),
            "\xEF\xBB\xBF"
            "file,date,from,subject,message_id,bytes,outcome\r\n"
            "a.eml,2003-05-14T12:30:00Z,\"\"\"Ann\"\" <a@x>\",\"Hi, there\",<1@x>,12,complete\r\n"
            ",,,,,0,output full\r\n");
        MemoryFiles files;
        FileError error = FileError::None;
        // Ten bytes cannot hold even the byte order mark and the heading row, so the write has to
        // fail with the disk's error.
        files.faults.diskSpace = 10;
        EXPECT_FALSE(WriteWholeFile(files, "out/index.csv", IndexCsv(rows), OutputMode::Replace, &error));
        EXPECT_EQ(error, FileError::NoSpace);
    }

} // namespace
} // namespace vantrel::testing
