// HTML as text, remote content in HTML, and text folded for search.
#include "mail/mime_message.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

    // Shared by the html rows and the search folding rows, which both compare one string with
    // another.
    struct TextCase {
        std::string name;
        std::string input;
        std::string output;
    };

    void PrintTo(const TextCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class HtmlAsText : public ::testing::TestWithParam<TextCase> { };

    TEST_P(HtmlAsText, Text)
    {
        EXPECT_EQ(HtmlToText(GetParam().input), GetParam().output);
    }

    // Blocks set the spacing: a paragraph leaves an empty line, a div or a table row a single line
    // end. A link's target is written out only if it adds something, so one equal to its text, a
    // mailto: for the address shown and a #top inside the page are left off. No-break spaces
    // escape collapsing, and &#150; is read as the Windows-1252 dash U+2013. A < without a letter
    // after it is text, but "<b" cut off by the end is dropped as a tag.
    INSTANTIATE_TEST_SUITE_P(Mime, HtmlAsText,
        ::testing::Values(TextCase { "WhitespaceCollapsed", "  a \r\n\t b  ", "a b" },
            TextCase { "Paragraphs", "<P>one</p><p>two<br>three<BR/><br>four</p>", "one\n\ntwo\nthree\n\nfour" },
            TextCase { "Divs", "<div>a</div><div>b</div>", "a\nb" },
            TextCase { "ListItems", "<ul><li>one<li>two</ul>after", "\u2022 one\n\u2022 two\n\nafter" },
            TextCase { "LinksWrittenOut",
                "<a href=\"http://x.org/\">site</a>, <a href='http://y.org'>http://y.org</a>, "
                "<a href=mailto:a@x>a@x</a>, <a href=\"#top\">top</a>",
                "site <http://x.org/>, http://y.org, a@x, top" },
            TextCase { "DroppedContents",
                "<html><head><title>T</title><style>p{}</style></head><body>x<script>if (a<b) y()</script>y</body>",
                "xy" },
            TextCase { "Entities", "&lt;&amp;&gt; caf&eacute; &#233;&#xE9; &euro;&nbsp;&nbsp;1 &#150; &bogus; & x",
                "<&> caf\u00e9 \u00e9\u00e9 \u20ac  1 \u2013 &bogus; & x" },
            TextCase { "CommentsAndDoctype", "<!DOCTYPE html><!-- <p>hidden</p> -->shown", "shown" },
            TextCase { "TableCells", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a b\nc" },
            TextCase { "Preformatted", "<pre>a  b\n  c</pre>d", "a  b\n  c\n\nd" },
            TextCase { "LooseLessThan", "1 < 2 <3", "1 < 2 <3" }, TextCase { "UnclosedTag", "a <b", "a" }),
        CaseName());

    struct RemoteCase {
        std::string name;
        std::string html;
        bool remote;
    };

    void PrintTo(const RemoteCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class RemoteContent : public ::testing::TestWithParam<RemoteCase> { };

    TEST_P(RemoteContent, Seen)
    {
        EXPECT_EQ(HtmlAsksForRemoteContent(GetParam().html), GetParam().remote);
    }

    // Remote means fetched by merely showing the page, so images, backgrounds, stylesheets and CSS
    // urls count, while a link the reader would have to click does not. The address has to be
    // decoded before its scheme is looked at: &#104;ttps is https. A leading // counts too, as it
    // borrows the page's scheme.
    INSTANTIATE_TEST_SUITE_P(Mime, RemoteContent,
        ::testing::Values(RemoteCase { "CidImage", "<img src=\"cid:a@b\">", false },
            RemoteCase { "HttpImage", "<IMG SRC=\"HTTP://x/a.gif\">", true },
            RemoteCase { "ProtocolRelative", "<img src='//x/a.gif'>", true },
            RemoteCase { "EntityHidden", "<img src=\"&#104;ttps://x\">", true },
            RemoteCase { "Background", "<body background=http://x/bg.jpg>", true },
            RemoteCase { "Stylesheet", "<link rel=stylesheet href=\"https://x/s.css\">", true },
            RemoteCase { "CssUrl", "<div style=\"background: url( 'ftp://x/a' )\">", true },
            RemoteCase { "StyleImport", "<style>@import \"http://x/s.css\";</style>", true },
            RemoteCase { "LinkIsNotContent", "<a href=\"http://x/\">x</a> http://x/", false },
            RemoteCase { "InComment", "<!-- <img src=http://x> -->", false },
            RemoteCase { "LocalCssUrl", "<style>p { background: url(cid:x) }</style>", false }),
        CaseName());

    class SearchFolding : public ::testing::TestWithParam<TextCase> { };

    TEST_P(SearchFolding, Folded)
    {
        EXPECT_EQ(FoldForSearch(GetParam().input), GetParam().output);
    }

    INSTANTIATE_TEST_SUITE_P(Mime, SearchFolding,
        ::testing::Values(TextCase { "Ascii", "Hello, WORLD 42", "hello, world 42" },
            TextCase { "Latin1", "\u00c9t\u00e9 \u00c6gir \u00df \u00d8l \u00de \u00d7 \u00f7 \u00ff",
                "ete aegir ss ol th \u00d7 \u00f7 y" },
            TextCase { "LatinExtendedA", "\u0141\u00f3d\u017a \u0130stanbul \u0131 \u0152uvre \u0132 \u0110 \u017f",
                "lodz istanbul i oeuvre ij d s" },
            TextCase { "GreekAndCyrillic", "\u03a3\u039f\u03a6\u0399\u0391 \u041c\u041e\u0421\u041a\u0412\u0410",
                "\u03c3\u03bf\u03c6\u03b9\u03b1 \u043c\u043e\u0441\u043a\u0432\u0430" },
            TextCase { "InvalidBytes", "a\xff\xc3(b", "a\ufffd\ufffd(b" },
            TextCase { "OtherScriptsKept", "\u65e5\u672c", "\u65e5\u672c" }),
        CaseName());

} // namespace
} // namespace vantrel::testing
