#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The text an encoded word `=?charset[*language]?B|Q?text?=` stands for, as UTF-8; nothing
// when the word is malformed or its charset unknown. `word` is the whole word.
std::optional<std::string> DecodeEncodedWord(std::string_view word);

// Decodes every encoded word in UTF-8 header text. Whitespace between two adjacent decoded
// words is dropped; a word that does not decode is left as it stands, and so is its whitespace.
std::string DecodeEncodedWords(std::string_view text);

} // namespace vantrel
