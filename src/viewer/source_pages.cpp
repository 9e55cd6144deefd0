#include "viewer/source_pages.h"

namespace vantrel {

std::vector<size_t> SourcePageStarts(std::string_view source, size_t pageBytes)
{
    std::vector<size_t> starts { 0 };
    size_t start = 0;
    while (pageBytes > 0 && source.size() - start > pageBytes) {
        // Within the page only: a search on before it would make a long line cost its square.
        size_t lineEnd = source.substr(start, pageBytes).rfind('\n');
        start += lineEnd == std::string_view::npos ? pageBytes : lineEnd + 1;
        starts.push_back(start);
    }
    return starts;
}

} // namespace vantrel
