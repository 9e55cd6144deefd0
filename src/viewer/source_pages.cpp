/*
 * Splits a source into pages by looking for line ends within each page's byte window, each page's
 * end being the next one's start.
 */
#include "viewer/source_pages.h"

namespace vantrel {
namespace {

    // Where the page that begins at `start` ends.
    size_t PageEnd(std::string_view source, size_t start, size_t pageBytes, size_t pageLines)
    {
        std::string_view page = source.substr(start, pageBytes);
        size_t lines = 0;
        size_t lastEnd = std::string_view::npos;
        for (size_t at = page.find('\n'); at != std::string_view::npos; at = page.find('\n', at + 1)) {
            lastEnd = at;
            if (++lines == pageLines) {
                return start + at + 1;
            }
        }
        if (start + page.size() == source.size() || lastEnd == std::string_view::npos) {
            return start + page.size();
        }
        // Cuts back to the last line end in the window: with pageBytes 4, eight bytes whose line
        // ends are at 2 and 5 give starts 0, 3 and 6.
        return start + lastEnd + 1;
    }

} // namespace

std::vector<size_t> SourcePageStarts(std::string_view source, size_t pageBytes, size_t pageLines)
{
    std::vector<size_t> starts { 0 };
    // With pageBytes 0 PageEnd would return its own start and the loop below would never advance.
    if (pageBytes == 0 || pageLines == 0) {
        return starts;
    }
    for (size_t start = PageEnd(source, 0, pageBytes, pageLines); start < source.size();
         start = PageEnd(source, start, pageBytes, pageLines)) {
        starts.push_back(start);
    }
    return starts;
}

} // namespace vantrel
