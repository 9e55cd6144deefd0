#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One code point read from UTF-8; `length` is 1 and `valid` false for a byte that starts no
// well-formed sequence (overlong forms, surrogates and values past U+10FFFF are not well formed).
struct Utf8Step {
    char32_t codePoint = 0;
    size_t length = 1;
    bool valid = false;
};

// Reads the code point at `text[at]`; `at` must lie inside `text`.
Utf8Step NextCodePoint(std::string_view text, size_t at);

bool IsValidUtf8(std::string_view text);

void AppendUtf8(char32_t codePoint, std::string* out);

// Windows-1252 bytes as UTF-8; the five bytes that code page leaves unassigned become the
// C1 controls of the same value, as Windows itself maps them.
std::string Windows1252ToUtf8(std::string_view bytes);

// Valid UTF-8 as it is, anything else read as Windows-1252.
std::string RawHeaderTextToUtf8(std::string_view bytes);

// Simple case folding for ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic; any other
// code point is returned as it is.
char32_t SimpleCaseFold(char32_t codePoint);

} // namespace vantrel
