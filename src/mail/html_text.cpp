/*
 * Turns HTML into plain text laid out much as a browser would show it. HtmlToText alternates
 * between text, which goes to TextLayout, and tags, which Apply turns into breaks, spaces, bullets
 * and link targets. TextLayout does not write collapsed spaces and block breaks at once but holds
 * them until more text arrives, so neighbouring blocks share one gap. LayoutState carries what
 * must outlast a single tag: the open link, the depth of pre elements and whether the head is
 * being read.
 */
#include "mail/ascii_text.h"
#include "mail/html_scan.h"
#include "mail/mime_message.h"

#include <algorithm>

namespace vantrel {

namespace {

    bool OneOf(std::string_view name, std::initializer_list<std::string_view> names)
    {
        return std::ranges::find(names, name) != names.end();
    }

    // Writes text as a browser lays it out: whitespace runs collapsed, blocks on lines of their own.
    class TextLayout {
    public:
        void Text(std::string_view text, bool preformatted)
        {
            for (size_t i = 0; i < text.size(); ++i) {
                const char c = text[i];
                if (preformatted && (c == '\n' || c == '\r')) {
                    LineBreak();
                    i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 1 : 0;
                } else if (!preformatted && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')) {
                    // Only noted here; Put writes one space for the whole run, even when the run
                    // spans several tags. Blanks before the first text vanish.
                    space_ = !out_.empty();
                } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
                    Put(" ");
                    ++i;
                } else {
                    // Characters of several bytes pass through one byte at a time. The first Put
                    // clears everything pending, so nothing can be inserted between their bytes.
                    Put(std::string_view(&text[i], 1));
                }
            }
        }

        // Ends the current block; `lines` 2 leaves a blank line before the next text.
        void Block(int lines) { breaks_ = std::max(breaks_, out_.empty() ? 0 : lines); }

        void LineBreak()
        {
            Flush();
            Append("\n");
            space_ = false;
        }

        void Put(std::string_view text)
        {
            Flush();
            if (space_ && !out_.empty() && out_.back() != '\n')
                Append(" ");
            space_ = false;
            Append(text);
        }

        void Space() { space_ = !out_.empty(); }
        const std::string& Written() const { return out_; }
        std::string Finish() { return std::string(Trim(out_)); }

    private:
        // Keeps count of the line feeds that end the text, so that no block looks back along them.
        void Append(std::string_view text)
        {
            const size_t last = text.find_last_not_of('\n');
            trailingBreaks_ = last == std::string_view::npos ? trailingBreaks_ + text.size() : text.size() - 1 - last;
            out_.append(text);
        }

        void Flush()
        {
            // Line feeds already at the end count towards the request. After "a<br><p>" the text
            // ends with one and 2 are wanted, so only one more is added before the next text.
            for (size_t i = trailingBreaks_; i < static_cast<size_t>(breaks_); ++i)
                Append("\n");
            if (breaks_ > 0)
                space_ = false;
            breaks_ = 0;
        }

        std::string out_;
        size_t trailingBreaks_ = 0;
        bool space_ = false;
        int breaks_ = 0;
    };

    struct LayoutState {
        TextLayout layout;
        bool inHead = false;
        int preformatted = 0;
        std::string href;
        size_t linkTextBegin = 0;
    };

    // Writes the link's target behind its text, unless the text already shows it. A link "Notes"
    // to page.html becomes "Notes <page.html>", while a mailto: link whose text is the address
    // itself gets no addition.
    void EndLink(LayoutState& state)
    {
        // Breaks and spaces pending when the link opened are written after linkTextBegin was
        // taken, so they are trimmed off before the comparison.
        const std::string_view text = Trim(std::string_view(state.layout.Written()).substr(state.linkTextBegin));
        const std::string_view href = Trim(state.href);
        const bool local = href.empty() || href.starts_with('#') || href.starts_with("javascript:");
        if (!local && href != text && href != "mailto:" + std::string(text)) {
            state.layout.Space();
            state.layout.Put("<" + std::string(href) + ">");
        }
        // Emptied so that a stray second closing tag does not write the target again.
        state.href.clear();
    }

    void Apply(const HtmlTag& tag, LayoutState& state)
    {
        TextLayout& layout = state.layout;
        const std::string_view name = tag.name;
        // A body tag also ends the head, so a missing </head> does not swallow the whole message.
        if (name == "head" || name == "body")
            state.inHead = name == "head" && !tag.closing;
        else if (name == "br" && !tag.closing)
            layout.LineBreak();
        else if (name == "li" && !tag.closing)
            layout.Block(1), layout.Put("\u2022 ");
        else if (OneOf(name,
                     { "p", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "ul", "ol", "table", "pre", "hr", "dl" }))
            layout.Block(2);
        else if (OneOf(name,
                     { "div", "li", "tr", "dt", "dd", "form", "center", "section", "article", "header", "footer", "nav",
                         "address", "caption", "title" }))
            layout.Block(1);
        else if (name == "td" || name == "th")
            layout.Space();
        if (name == "pre")
            state.preformatted = std::max(0, state.preformatted + (tag.closing ? -1 : 1));
        if (name == "a" && tag.closing && !state.href.empty())
            EndLink(state);
        else if (name == "a" && !tag.closing) {
            state.href = tag.Attribute("href");
            state.linkTextBegin = layout.Written().size();
        }
    }

} // namespace

std::string HtmlToText(std::string_view html)
{
    LayoutState state;
    for (size_t at = 0; at < html.size();) {
        const size_t lt = std::min(html.find('<', at), html.size());
        // References are decoded only after the text has been cut at '<', so "&lt;b&gt;" shows as
        // "<b>" and is not read as a tag.
        if (!state.inHead)
            state.layout.Text(DecodeCharacterReferences(html.substr(at, lt - at)), state.preformatted > 0);
        if (lt == html.size())
            break;
        HtmlTag tag;
        size_t end = lt + 1;
        if (!ReadMarkup(html, lt, &tag, &end)) {
            if (!state.inHead)
                state.layout.Put("<");
            at = lt + 1;
            continue;
        }
        at = end;
        if (!tag.closing && (tag.name == "script" || tag.name == "style")) {
            // Continues at the closing tag, which Apply then ignores; the script or style text
            // never reaches the layout.
            at = RawTextEnd(html, at, tag.name);
            continue;
        }
        if (!tag.name.empty())
            Apply(tag, state);
    }
    return state.layout.Finish();
}

} // namespace vantrel
