#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

// One tag as a browser reads it: the name in lower case, and the attributes with lower-case
// names and values whose character references are decoded.
struct HtmlTag {
    std::string name;
    bool closing = false;
    std::vector<std::pair<std::string, std::string>> attributes;

    // The attribute's value; empty when absent.
    std::string Attribute(std::string_view attributeName) const;
};

// Reads what starts with '<' at `html[at]`: a tag into `*tag` (true), or a comment, doctype or
// processing instruction, which leave `*tag` empty (true). False when the '<' starts no markup
// and stands as text. `*end` is where the reading stopped.
bool ReadMarkup(std::string_view html, size_t at, HtmlTag* tag, size_t* end);

// Where the raw text of a script or style element that begins at `at` ends: at its closing
// tag "</name", or at the end.
size_t RawTextEnd(std::string_view html, size_t at, std::string_view name);

// Text with its character references (named common ones, decimal and hexadecimal) decoded.
std::string DecodeCharacterReferences(std::string_view text);

} // namespace vantrel
