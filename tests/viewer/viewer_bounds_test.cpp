// Hostile messages cost the viewer no more than a constant times their size: huge heading fields
// are shown clipped, a large source a page at a time, a picture named many times is decoded
// once, and a saved window never comes back larger than the screen.
#include "support/case_name.h"
#include "viewer/source_pages.h"
#include "viewer/viewer_texts.h"
#include "viewer/window_fit.h"
#include "viewer_driver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel::testing {
namespace {

    // Three bytes in UTF-8 but a single character, so lengths in bytes and in characters differ by
    // it.
    const std::string kEllipsis = "\xE2\x80\xA6";

    // Counts the bytes that begin a character by leaving out those of the form 10xxxxxx. The two
    // bytes of "é" count as one, and a stray continuation byte counts as none.
    size_t Characters(const std::string& utf8)
    {
        size_t count = 0;
        for (unsigned char c : utf8) {
            count += (c & 0xC0) != 0x80 ? 1 : 0;
        }
        return count;
    }

    struct LongField {
        std::string name;
        std::string from;
        std::string subject;
        std::string shownStart; // what the clipped subject, or else sender, begins with
    };

    // Words folded one to a line. The white space between neighbouring encoded words is dropped in
    // decoding, so two of them read "cafécafé" without a gap.
    std::string EncodedWords(size_t count)
    {
        std::string words;
        for (size_t i = 0; i < count; ++i) {
            words += (i == 0 ? "" : "\r\n ") + std::string("=?utf-8?q?caf=C3=A9?=");
        }
        return words;
    }

    std::vector<LongField> LongFields()
    {
        // In the row ControlCharacters a line feed, a carriage return and a tab are hidden inside
        // an encoded word, out of reach of header unfolding. Each becomes one space, hence the
        // three in "one   two".
        return {
            { "SubjectWithoutSpaces", "Ann <ann@example.org>", std::string(300'000, 'W'), "WWWW" },
            { "EncodedWords", "Ann <ann@example.org>", EncodedWords(20'000), "cafécafé" },
            { "ControlCharacters", "Ann <ann@example.org>", "=?utf-8?q?one=0A=0D=09two?= " + std::string(5000, 'a'),
                "one   two" },
            { "SenderWithoutSpaces", std::string(300'000, 'f') + "@example.org", "Short", "ffff" },
        };
    }

    // GoogleTest finds this by the type of its argument and prints the name in place of the
    // object's raw bytes.
    void PrintTo(const LongField& field, std::ostream* out)
    {
        *out << field.name;
    }

    // The driver is built on the files and the model is a reference into the driver, so the
    // members have to stay in this order.
    struct LongFieldTest : ::testing::TestWithParam<LongField> {
        MemoryFiles files;
        ViewerDriver driver { files };
        ViewerModel& model = driver.model;
    };

    void ExpectClipped(const std::string& shown, const std::string& start)
    {
        // The one character over the limit is the ellipsis. Only the first 80 bytes are printed,
        // as a field that was not clipped could be 300,000 long.
        EXPECT_EQ(Characters(shown), kFieldCharacters + 1) << shown.substr(0, 80);
        EXPECT_EQ(shown.substr(0, start.size()), start);
        EXPECT_EQ(shown.substr(shown.size() - kEllipsis.size()), kEllipsis);
        EXPECT_EQ(shown.find_first_of("\r\n\t"), std::string::npos);
    }

    // In the list and in the preview's heading alike.
    TEST_P(LongFieldTest, IsShownClippedToOneLine)
    {
        const LongField& field = GetParam();
        // The subject "Short" marks the row whose long field is the sender; a new row has to keep
        // to that.
        bool sender = field.subject == "Short";
        files.AddFile("Inbox.dbx", MailboxOf({ Message(field.from, field.subject, "", "Body.\r\n") }));
        ASSERT_TRUE(model.Open("Inbox.dbx"));
        driver.Settle();
        ASSERT_EQ(model.ShownCount(), 1u);
        const MessageRow& row = model.Row(model.ShownId(0));
        ExpectClipped(sender ? row.from : row.subject, field.shownStart);
        std::string note;
        std::unique_ptr<PreviewedMessage> message = model.Preview(model.ShownId(0), "WINDOWS-1252", &note);
        ASSERT_NE(message, nullptr);
        ExpectClipped(sender ? message->Heading().from : message->Heading().subject, field.shownStart);
        // Clipping the heading leaves the body whole, with its line end turned into a single line
        // feed.
        EXPECT_EQ(message->Text(), "Body.\n");
    }

    INSTANTIATE_TEST_SUITE_P(Viewer, LongFieldTest, ::testing::ValuesIn(LongFields()), CaseName());

    TEST(FieldText, KeepsShortFieldsAndCutsLongOnesBetweenCharacters)
    {
        EXPECT_EQ(FieldText("Café menu"), "Café menu");
        // The carriage return and the line feed become a space each, so two stand between "one"
        // and "two".
        EXPECT_EQ(FieldText("one\r\ntwo\tthree"), "one  two three");
        // The limit is in characters: "é" and three x make four, though they are five bytes, and
        // the ellipsis comes on top.
        EXPECT_EQ(FieldText("é" + std::string(10, 'x'), 4), "éxxx" + kEllipsis);
        EXPECT_EQ(FieldText(std::string(3, 'x') + "\xE2\x80\xA8" + "y"), "xxx y"); // a line separator
        std::string strays(100'000, '\x80'); // no character begins, yet the bytes are bounded
        // A count of characters alone would stay at zero and never stop. The bound allows four
        // bytes, the longest UTF-8 character, for each of the ten, and three for the ellipsis: 43
        // bytes.
        EXPECT_LE(FieldText(strays, 10).size(), 4 * 10 + kEllipsis.size());
    }

    struct SourcePagesTest : ::testing::Test {
        static std::string Lines(size_t count, const std::string& line)
        {
            std::string text;
            for (size_t i = 0; i < count; ++i) {
                text += line;
            }
            return text;
        }
    };

    // Every page within its bounds, ending at a line end unless it is one long line, and the pages
    // together the whole source.
    void ExpectPages(const std::string& source, const std::vector<size_t>& starts, size_t pageBytes, size_t pageLines)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts[0], 0u);
        std::string joined;
        for (size_t i = 0; i < starts.size(); ++i) {
            // A page runs up to the start of the next one, and the last up to the end of the
            // source.
            size_t end = i + 1 < starts.size() ? starts[i + 1] : source.size();
            std::string page = source.substr(starts[i], end - starts[i]);
            ASSERT_TRUE(!page.empty() || source.empty()) << i;
            EXPECT_LE(page.size(), pageBytes) << i;
            EXPECT_LE(static_cast<size_t>(std::count(page.begin(), page.end(), '\n')), pageLines) << i;
            bool lineEnds = end == source.size() || page.back() == '\n';
            // A page may stop inside a line only if it holds no line end at all, so that it is a
            // piece of one long line.
            EXPECT_TRUE(lineEnds || page.find('\n') == std::string::npos) << i;
            joined += page;
        }
        EXPECT_EQ(joined, source);
    }

    TEST_F(SourcePagesTest, PagesEndAtLineEndsAndTogetherHoldEveryByte)
    {
        // 3,000 bytes of short lines, a run of 250 without a break and 40 bytes more: 3,290 in
        // all, which needs at least 33 pages of 100 bytes.
        const std::string source = Lines(1000, "=\r\n") + std::string(250, 'z') + Lines(10, "ab\r\n");
        std::vector<size_t> byBytes = SourcePageStarts(source, 100, 1000);
        EXPECT_GT(byBytes.size(), 30u);
        ExpectPages(source, byBytes, 100, 1000);
        // The limits are turned round: ten lines of three bytes are far below 1,000 bytes, so here
        // the lines decide.
        std::vector<size_t> byLines = SourcePageStarts(source, 1000, 10);
        EXPECT_EQ(byLines[1], 30u); // ten lines of three bytes
        ExpectPages(source, byLines, 1000, 10);
        // An empty source still has one page, which begins at 0.
        EXPECT_EQ(SourcePageStarts("", 100, 10), std::vector<size_t> { 0 });
        EXPECT_EQ(SourcePageStarts("short\r\n", 100, 10), std::vector<size_t> { 0 });
        // Ten lines meet the limit exactly, and no empty second page may follow.
        EXPECT_EQ(SourcePageStarts(Lines(10, "=\r\n"), 100, 10), std::vector<size_t> { 0 });
    }

    // A body of soft line breaks, which decodes to nothing and is all source.
    TEST_F(SourcePagesTest, APreviewShowsALargeSourceOnePageAtATime)
    {
        // The first run is a little over two full pages by bytes; the second adds 30,000 lines of
        // 72 bytes.
        const std::string body
            = Lines(2 * kSourcePageBytes / 3 + 5, "=\r\n") + Lines(30'000, std::string(70, 'q') + "\r\n");
        const std::string stored = Message("Ann <ann@example.org>", "Soft", "", body + "end\r\n",
            "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n");
        PreviewedMessage message(stored, "WINDOWS-1252");
        ASSERT_GT(message.SourcePageCount(), 40u);
        std::vector<size_t> starts;
        size_t at = 0;
        for (size_t i = 0; i < message.SourcePageCount(); ++i) {
            starts.push_back(at);
            // The starts are not given by the message, so they are added up from the sizes of its
            // pages.
            at += message.SourcePage(i).size();
        }
        ExpectPages(stored, starts, kSourcePageBytes, kSourcePageLines);
        // An index just past the last page gives an empty text and no error.
        EXPECT_EQ(message.SourcePage(message.SourcePageCount()), "");
        // The index counts from 0 and the text from 1, so index 1 reads "Page 2".
        EXPECT_EQ(SourcePageText(1, 3, stored.size()), "Page 2 of 3 of the source (" + SizeText(stored.size()) + ")");
    }

    // Parts a and b hold the same base64, but that of b is broken over two lines, so only the
    // decoded bytes are equal. Part c differs.
    std::string PicturesBody()
    {
        auto part = [](const std::string& id, const std::string& base64) {
            return "--b\r\nContent-Type: image/png\r\nContent-ID: <" + id
                + ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64 + "\r\n";
        };
        return "--b\r\nContent-Type: text/html\r\n\r\n"
               "<img src=\"cid:a\"><img src=\"cid:b\"><img src=\"cid:c\">\r\n"
            + part("a", "iVBORw0KGgoAAAA=") + part("b", "iVBORw0K\r\nGgoAAAA=") + part("c", "R0lGODlhAQAB")
            + "--b--\r\n";
    }

    // A message cut by the reader's limits is said to be, with the limits in words.
    TEST(PreviewedLimits, AreNoticedPastTheLastPartRead)
    {
        // One count well below the limit and one past it, so that both answers of ReachedLimits
        // are seen.
        for (int parts : { 10, 2100 }) {
            std::string body;
            for (int i = 0; i < parts; ++i) {
                body += "--m\r\nContent-Type: application/octet-stream; name=p" + std::to_string(i)
                    + ".bin\r\n\r\nx\r\n";
            }
            PreviewedMessage message(Message("Ann <ann@example.org>", "Parts", "", body + "--m--\r\n",
                                         "Content-Type: multipart/mixed; boundary=m\r\n"),
                "UTF-8");
            EXPECT_EQ(message.ReachedLimits(), parts > 2000) << parts;
            // Below the limit all ten parts are attachments; past it 1,999 are left, one fewer
            // than the 2,000 parts that the note names.
            EXPECT_EQ(message.Attachments().size(), parts > 2000 ? 1999u : static_cast<size_t>(parts));
        }
        EXPECT_NE(LimitsNote().find("2000 parts"), std::string::npos);
        EXPECT_NE(LimitsNote().find("20 deep"), std::string::npos);
    }

    TEST(PictureById, DecodesEachPartOnceAndKnowsPartsOfTheSameBytesAsOne)
    {
        PreviewedMessage message(Message("Ann <ann@example.org>", "Pictures", "", PicturesBody(),
                                     "Content-Type: multipart/related; boundary=b\r\n"),
            "UTF-8");
        // Nothing is decoded until a picture is asked for.
        EXPECT_EQ(message.PicturesDecoded(), 0u);
        std::optional<PictureBytes> a = message.PictureById("a");
        ASSERT_TRUE(a.has_value());
        // The length is given because the bytes end in zeros, at the first of which a plain
        // literal would stop.
        EXPECT_EQ(*a->bytes, std::string("\x89PNG\r\n\x1A\n\0\0\0", 11));
        for (int i = 0; i < 60; ++i) {
            ASSERT_TRUE(message.PictureById("a").has_value());
            EXPECT_EQ(message.PictureById("a")->key, a->key);
        }
        // The 120 further requests of the loop were answered without decoding again.
        EXPECT_EQ(message.PicturesDecoded(), 1u);
        EXPECT_EQ(message.PictureById("b")->key, a->key); // other part, same bytes
        EXPECT_NE(message.PictureById("c")->key, a->key);
        EXPECT_EQ(*message.PictureById("c")->bytes, std::string("GIF89a\x01\x00\x01", 9));
        EXPECT_FALSE(message.PictureById("d").has_value());
        EXPECT_FALSE(message.PictureById("").has_value());
        // One each for a, b and c. Part b counts although its key equals that of a, because its
        // bytes had to be decoded to find that out; the ids that no part bears add nothing.
        EXPECT_EQ(message.PicturesDecoded(), 3u);
    }

    struct Fit {
        std::string name;
        ScreenBox window;
        ScreenBox fitted;
    };

    void PrintTo(const Fit& fit, std::ostream* out)
    {
        *out << fit.name;
    }

    struct WindowFitTest : ::testing::TestWithParam<Fit> { };

    // An area of 1280 x 770 from (0, 30), as a screen with a panel above.
    TEST_P(WindowFitTest, FitsTheAvailableArea)
    {
        const ScreenBox area { 0, 30, 1280, 770 };
        const ScreenBox fitted = FitInto(GetParam().window, area);
        const ScreenBox& wanted = GetParam().fitted;
        // Ties the four fields into tuples, so one comparison covers the whole box.
        EXPECT_EQ(std::tie(fitted.left, fitted.top, fitted.width, fitted.height),
            std::tie(wanted.left, wanted.top, wanted.width, wanted.height));
    }

    // A size too large is cut to that of the area, then the box is moved until it lies inside. A
    // width of 32767 becomes 1280 and the left edge goes from -1994 to 0. A box 960 wide at 1000
    // would end at 1960, so it moves to 1280 - 960 = 320. The area begins at 30, so a top of -5000
    // becomes 30. A width of 0 or a height of -5 becomes 1.
    INSTANTIATE_TEST_SUITE_P(Viewer, WindowFitTest,
        ::testing::Values(Fit { "Inside", { 100, 100, 960, 680 }, { 100, 100, 960, 680 } },
            Fit { "GrownByALongSubject", { -1994, 87, 32767, 680 }, { 0, 87, 1280, 680 } },
            Fit { "TallAndBelow", { 200, 700, 900, 5000 }, { 200, 30, 900, 770 } },
            Fit { "HangingOverTheRight", { 1000, 40, 960, 680 }, { 320, 40, 960, 680 } },
            Fit { "OffTheScreen", { -5000, -5000, 400, 300 }, { 0, 30, 400, 300 } },
            Fit { "Empty", { 10, 40, 0, -5 }, { 10, 40, 1, 1 } }),
        CaseName());

} // namespace
} // namespace vantrel::testing
