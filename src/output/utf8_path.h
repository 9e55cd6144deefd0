#pragma once

#include <filesystem>
#include <string>

namespace vantrel {

// The program's paths are UTF-8. A std::filesystem::path built from or turned into a plain
// std::string uses the system's code page on Windows, which loses non-ASCII names; these go
// through char8_t, which is UTF-8 on every platform.

inline std::filesystem::path PathFromUtf8(const std::string& path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path)
{
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace vantrel
