#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The longest name we give, in bytes of UTF-8: 150 with the ".eml" the caller adds.
inline constexpr size_t kMaxNameBytes = 146;

// True for the names Windows keeps for devices (CON, PRN, AUX, NUL, COM1-9, LPT1-9 and the
// superscript forms, CONIN$, CONOUT$), in any case, with or without an extension.
bool IsReservedDeviceName(std::string_view name);

// Text made fit to stand in a file name on Linux, Windows and macOS: invalid UTF-8 replaced,
// control, format and path characters and <>:"|?* dropped, whitespace runs collapsed to one
// space, no leading dot, no trailing dot or space, at most `maxBytes` bytes. May be empty.
std::string SafeNameText(std::string_view utf8, size_t maxBytes);

// "2003-05-14 1230 - Re meeting notes": the UTC date (or "undated") and the subject (or
// "(no subject)"), made safe and at most kMaxNameBytes long.
std::string DateSubjectName(std::optional<int64_t> date, std::string_view subjectUtf8);

// `name` cut to at most `maxBytes` on a character boundary, without trailing dots or spaces.
std::string CutName(std::string_view name, size_t maxBytes);

} // namespace vantrel
