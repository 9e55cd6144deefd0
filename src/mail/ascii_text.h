#pragma once

#include <algorithm>
#include <string_view>

namespace vantrel {

// Small steps on the ASCII of header fields and parameters, shared by the mail readers.

// `text` without the blanks and line ends around it.
inline std::string_view Trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

// Equal when ASCII letters are taken without their case.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b,
        [](char x, char y) { return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y); });
}

} // namespace vantrel
