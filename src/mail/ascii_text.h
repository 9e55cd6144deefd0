#pragma once

#include <algorithm>
#include <string>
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

// An ASCII capital as its small letter; every other byte as it is.
constexpr char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// `text` with its ASCII capitals made small.
inline std::string LowerCase(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(), LowerAscii);
    return out;
}

// Equal when ASCII letters are taken without their case.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

} // namespace vantrel
