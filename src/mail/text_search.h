#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

// Looks for text in messages as a search box does: `Matches` is true exactly when
// SearchableText(ParseMime(message), message) contains FoldForSearch(query). It builds that text only
// where it must: a text part in plain ASCII (most of the mail there is) is looked through where it
// lies, or where its transfer encoding was undone, without being converted or folded.
class TextSearch {
public:
    explicit TextSearch(std::string_view query);

    bool Matches(std::span<const unsigned char> message) const;

private:
    bool InText(std::string_view folded) const;
    bool InAscii(std::string_view text) const;

    std::string needle_;
    // The needle holds no line end: the searchable text's pieces can be looked through one by one.
    bool pieceByPiece_ = false;
    bool asciiNeedle_ = false;
    // How far the window moves on a mismatch, by the byte under its last place (case folded).
    std::array<uint32_t, 256> shift_ {};
};

} // namespace vantrel
