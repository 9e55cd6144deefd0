/*
 * Tells whether HTML names a remote resource that a viewer would load by itself, as opposed to a
 * link the reader has to click. HtmlAsksForRemoteContent walks the markup with ReadMarkup and
 * stops at the first hit, either in a tag's attributes or in the text of a style element. Both
 * routes end in IsRemoteUrl, which alone defines what counts as remote.
 */
#include "mail/ascii_text.h"
#include "mail/html_scan.h"
#include "mail/mime_message.h"

#include <algorithm>

namespace vantrel {

namespace {

    bool IsRemoteUrl(std::string_view url)
    {
        // Quotes are skipped along with whitespace because CSS callers pass the text right after
        // "url(" or "@import", as in url("http:...").
        const size_t first = url.find_first_not_of(" \t\r\n\"'");
        if (first == std::string_view::npos)
            return false;
        // Eight characters cover the longest prefix tested, so a long data: URL is not lowered in
        // full.
        const std::string start = LowerCase(url.substr(first, 8));
        return start.starts_with("http:") || start.starts_with("https:") || start.starts_with("//")
            || start.starts_with("ftp:") || start.starts_with("\\\\");
    }

    // True when CSS text names a remote url() or @import.
    bool CssAsksForRemote(std::string_view css)
    {
        const std::string lower = LowerCase(css);
        for (size_t at = lower.find("url("); at != std::string::npos; at = lower.find("url(", at + 4)) {
            if (IsRemoteUrl(std::string_view(lower).substr(at + 4)))
                return true;
        }
        // The form "@import url(...)" is caught by the loop above; this one finds the form with a
        // bare quoted string.
        for (size_t at = lower.find("@import"); at != std::string::npos; at = lower.find("@import", at + 7)) {
            if (IsRemoteUrl(std::string_view(lower).substr(at + 7)))
                return true;
        }
        return false;
    }

    bool TagAsksForRemote(const HtmlTag& tag)
    {
        for (const auto& [name, value] : tag.attributes) {
            // An href counts only on a link element, since an ordinary anchor loads nothing until
            // it is followed.
            const bool fetched = name == "src" || name == "background" || name == "lowsrc" || name == "dynsrc"
                || name == "poster" || name == "srcset" || (name == "data" && tag.name == "object")
                || (name == "href" && tag.name == "link");
            if ((fetched && IsRemoteUrl(value)) || (name == "style" && CssAsksForRemote(value)))
                return true;
        }
        return false;
    }

} // namespace

bool HtmlAsksForRemoteContent(std::string_view html)
{
    for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at)) {
        HtmlTag tag;
        size_t end = at + 1;
        if (!ReadMarkup(html, at, &tag, &end)) {
            ++at;
            continue;
        }
        at = end;
        if (tag.closing || tag.name.empty())
            continue;
        if (TagAsksForRemote(tag))
            return true;
        if (tag.name == "style" || tag.name == "script") {
            // Raw text is stepped over as a whole, so a '<' inside a script or style sheet is not
            // read as a tag. Scanning resumes at the closing tag.
            const size_t close = RawTextEnd(html, at, tag.name);
            if (tag.name == "style" && CssAsksForRemote(html.substr(at, close - at)))
                return true;
            at = close;
        }
    }
    return false;
}

} // namespace vantrel
