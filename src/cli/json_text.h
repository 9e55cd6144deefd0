#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vantrel {

// Puts a path into `object` under `key` so that nothing is lost: as UTF-8, with U+FFFD in
// place of bytes that are not UTF-8, and then also as hexadecimal bytes under `key` + "Bytes".
void PutPath(nlohmann::json& object, const std::string& key, const std::string& path);

// `text` fit for a terminal line: control characters (C0, DEL, C1) written as \n, \r, \t,
// \x1b, \u009b, and bytes that are not UTF-8 as \xff, so that a name can neither move the
// cursor, send an escape sequence, nor break the line; every other character as it is.
std::string TerminalText(const std::string& text);

// `text` with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string ValidUtf8(const std::string& text, bool* changed = nullptr);

} // namespace vantrel
