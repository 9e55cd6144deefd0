// mboxrd output: the "From " line, the quoting of ^>*From lines however the message is cut
// into appends, the final line end and the empty line between messages.
#include "mail/mboxrd_writer.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel::testing {
namespace {

    // Feeds messages to an MboxrdWriter and compares the collected bytes with the mbox text
    // expected. WriteInPieces drives the writer in the order it needs, Begin, then the appends,
    // then End, and the cuts it is given decide how the message is spread over the appends. The
    // tables check what is written for a whole message; the later tests check that the cuts make
    // no difference, that one writer can take several messages, and that a header without an end
    // is not held for ever.
    std::span<const unsigned char> Bytes(std::string_view text)
    {
        // The span only points into the text and owns nothing. A temporary string may be passed,
        // as in Append(Bytes(kHeader + "one")), because it lives until the call has returned, but
        // the span must not be kept longer.
        return { reinterpret_cast<const unsigned char*>(text.data()), text.size() };
    }

    std::string Text(const IoBytes& bytes)
    {
        return { bytes.begin(), bytes.end() };
    }

    // Writes `message` cut at the given offsets, one append per piece.
    std::string WriteInPieces(std::string_view message, const std::vector<size_t>& cuts)
    {
        IoBytes out;
        MboxrdWriter writer(out);
        writer.Begin();
        size_t start = 0;
        for (size_t cut : cuts) {
            // The cuts must ascend and stay within the message: substr throws for a start past the
            // end, and a cut below start would wrap the length round and take all the rest. Two
            // equal cuts make an empty append, which is wanted as a case of its own.
            writer.Append(Bytes(message.substr(start, cut - start)));
            start = cut;
        }
        // With no cuts this is the whole message, and with a last cut at the very end it is an
        // empty append.
        writer.Append(Bytes(message.substr(start)));
        writer.End();
        // The output is complete only after End, which adds the missing line end and the empty
        // line and also covers a header that was still being held.
        return Text(out);
    }

    struct MboxCase {
        std::string name;
        std::string message;
        std::string expected;
    };

    void PrintTo(const MboxCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class Mboxrd : public ::testing::TestWithParam<MboxCase> { };

    const std::string kHeader = "From: Ann <ann@example.org>\nDate: Wed, 14 May 2003 14:30:00 +0200\n\n";
    // Belongs to kHeader and must change with it: the address comes from its From field, and the
    // date is its 14:30 +0200 turned into 12:30 UTC.
    const std::string kFromLine = "From ann@example.org Wed May 14 12:30:00 2003\n";

    TEST_P(Mboxrd, WholeMessage)
    {
        EXPECT_EQ(WriteInPieces(GetParam().message, {}), GetParam().expected);
    }

    // Only "From" with a space after it, behind nothing but '>' marks, is quoted; "From",
    // "Fromage" and " From " stay as they are. Message line ends are kept, but those the writer
    // adds are a bare "\n", also after CRLF lines. A message without a final line end gets two,
    // one for the line and one for the empty line, while the empty message gets just one. Without
    // a sender the line names MAILER-DAEMON, and without a date it takes second 0.
    INSTANTIATE_TEST_SUITE_P(Messages, Mboxrd,
        ::testing::Values(MboxCase { "Plain", kHeader + "hello\n", kFromLine + kHeader + "hello\n\n" },
            MboxCase { "FromLinesQuoted", kHeader + "From here\n>From there\n>>From x\nFrom\nFromage\n From \n",
                kFromLine + kHeader + ">From here\n>>From there\n>>>From x\nFrom\nFromage\n From \n\n" },
            MboxCase { "CrlfLines", "From: ann@x\r\n\r\nFrom a\r\n>From b\r\n",
                "From ann@x Thu Jan  1 00:00:00 1970\nFrom: ann@x\r\n\r\n>From a\r\n>>From b\r\n\n" },
            MboxCase { "NoFinalLineEnd", kHeader + "last line", kFromLine + kHeader + "last line\n\n" },
            MboxCase { "EndsInsideFrom", kHeader + "x\nFrom", kFromLine + kHeader + "x\nFrom\n\n" },
            MboxCase { "EndsAfterFromSpace", kHeader + "x\nFrom ", kFromLine + kHeader + "x\n>From \n\n" },
            MboxCase { "FirstLineIsFrom", "From someone\nSubject: x\n\nbody\n",
                "From MAILER-DAEMON Thu Jan  1 00:00:00 1970\n>From someone\nSubject: x\n\nbody\n\n" },
            MboxCase { "NoHeaderEnd", "Subject: only a header\n",
                "From MAILER-DAEMON Thu Jan  1 00:00:00 1970\nSubject: only a header\n\n" },
            MboxCase { "Empty", "", "From MAILER-DAEMON Thu Jan  1 00:00:00 1970\n\n" },
            MboxCase { "LoneCrIsNoLineEnd", kHeader + "a\rFrom b\n", kFromLine + kHeader + "a\rFrom b\n\n" }),
        CaseName());

    TEST(MboxrdPieces, EverySplitGivesTheSameOutput)
    {
        // Made so that cuts hit the hard places: a comma inside a quoted name, "From " in the
        // middle of a header line, CRLF and LF mixed, the near miss ">>Fro", and an end inside a
        // possible "From ".
        const std::string message = "From: \"B, C\" <b@x.org>\r\nSubject: From me\r\n\r\nFrom a\r\n>From b\n"
                                    ">>Fro\nFrom\r\n\r\nFrom";
        const std::string expected = "From b@x.org Thu Jan  1 00:00:00 1970\n"
                                     "From: \"B, C\" <b@x.org>\r\nSubject: From me\r\n\r\n>From a\r\n>>From b\n"
                                     ">>Fro\nFrom\r\n\r\nFrom\n\n";
        // The uncut message comes first, so that a later mismatch can only be due to the cuts.
        ASSERT_EQ(WriteInPieces(message, {}), expected);
        for (size_t first = 0; first <= message.size(); ++first) {
            // Starting at first allows an empty middle piece, and the ends 0 and size() allow
            // empty outer ones. The 78 bytes give 79 * 80 / 2 = 3160 pairs.
            for (size_t second = first; second <= message.size(); ++second) {
                // FAIL leaves the test at the first bad pair instead of reporting thousands of
                // them.
                if (WriteInPieces(message, { first, second }) != expected)
                    FAIL() << "cut at " << first << " and " << second;
            }
        }
        std::vector<size_t> everyByte;
        for (size_t i = 1; i < message.size(); ++i)
            everyByte.push_back(i);
        EXPECT_EQ(WriteInPieces(message, everyByte), expected);
    }

    // Lines of every length up to 40 that start with each of the prefixes, so that every line
    // start falls at every place of the writer's 16-byte steps, given whole and in pieces of
    // 512 and of 7 bytes: each line matching ^>*From gets one '>' more, no other line changes.
    TEST(MboxrdPieces, LongMessagesQuoteEveryFromLineWhereverItStarts)
    {
        const std::vector<std::string> starts
            = { "", "From ", ">From ", ">>>From ", "From", ">", "F", ">Fro", "x", "\r", ">>From:" };
        std::string body;
        std::string quoted;
        for (size_t length = 0; length <= 40; ++length) {
            for (const std::string& start : starts) {
                // The filler holds no space, so it cannot turn a near miss such as "From" or ">"
                // into a match. Only the three starts that already contain "From " match, which
                // makes 3 * 41 = 123 quoted lines.
                std::string line = start + std::string(length, length % 3 == 0 ? 'F' : '>');
                line += '\n';
                body += line;
                // The line end is already in place, so even a line of nothing but '>' has another
                // character to find and marks is never npos, for which compare would throw. For
                // ">>>From >" marks is 3, and the line gets a fourth '>'.
                size_t marks = line.find_first_not_of('>');
                quoted += (line.compare(marks, 5, "From ") == 0 ? ">" : "") + line;
            }
        }
        const std::string message = kHeader + body;
        const std::string expected = kFromLine + kHeader + quoted + "\n";
        for (size_t piece : { message.size(), size_t { 512 }, size_t { 7 } }) {
            std::vector<size_t> cuts;
            // A piece as long as the message makes no cut at all. Since 7 shares no factor with
            // 16, its cuts reach each place of a 16-byte step, while those of 512 stay on step
            // borders.
            for (size_t cut = piece; cut < message.size(); cut += piece)
                cuts.push_back(cut);
            EXPECT_EQ(WriteInPieces(message, cuts), expected) << "pieces of " << piece;
        }
    }

    TEST(MboxrdPieces, MessagesFollowEachOther)
    {
        IoBytes out;
        MboxrdWriter writer(out);
        writer.Begin();
        writer.Append(Bytes(kHeader + "one"));
        // Begin without an End before it has to finish the open message: "one" gets its line end
        // and the empty line.
        writer.Begin();
        writer.Append(Bytes("From: b@y\n\ntwo\n"));
        writer.End();
        // A second End finds no open message and must add nothing.
        writer.End();
        EXPECT_EQ(
            Text(out), kFromLine + kHeader + "one\n\n" + "From b@y Thu Jan  1 00:00:00 1970\nFrom: b@y\n\ntwo\n\n");
        // The header fields stay readable after End and are those of the last message, not of the
        // first.
        EXPECT_EQ(writer.Fields().from, "b@y");
    }

    TEST(MboxrdPieces, HeaderIsHeldNoLongerThanTheBound)
    {
        IoBytes out;
        MboxrdWriter writer(out);
        writer.Begin();
        const std::string line = "X-Filler: " + std::string(500, 'f') + "\n";
        size_t given = 0;
        while (out.empty()) {
            writer.Append(Bytes(line));
            given += line.size();
            // Ends the test if the writer holds on for too long; otherwise the loop would not
            // stop. One line of 511 bytes is allowed on top, because the output is looked at only
            // after a whole append.
            ASSERT_LE(given, kMaxHeaderBytes + line.size());
        }
        EXPECT_TRUE(Text(out).starts_with("From MAILER-DAEMON "));
        // End has not been called, so there is no separator to count: the size shows that all held
        // bytes came out at once and none was lost.
        EXPECT_EQ(out.size(), std::string("From MAILER-DAEMON Thu Jan  1 00:00:00 1970\n").size() + given);
    }

} // namespace
} // namespace vantrel::testing
