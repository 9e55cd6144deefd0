#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The terms of a search box's query, folded (FoldForSearch): its words, and each phrase in double
// quotes as one term; an unclosed quote runs to the end.
std::vector<std::string> SearchTerms(std::string_view query);

// Looks for text in messages as a search box does: `Matches` is true exactly when
// SearchableText(ParseMime(message), message) contains every term of SearchTerms(query). It builds
// that text only where it must: a text part in plain ASCII (most of the mail there is) is looked
// through where it lies, or where its transfer encoding was undone, without being converted or
// folded.
class TextSearch {
public:
    explicit TextSearch(std::string_view query);

    bool Matches(std::span<const unsigned char> message) const;

private:
    struct Needle {
        std::string text;
        bool ascii = false;
        // How far the window moves on a mismatch, by the byte under its last place (case folded).
        std::array<uint32_t, 256> shift {};
    };
    // Which needles one message has shown so far.
    struct Sought {
        std::vector<char> found;
        size_t left = 0;
    };

    // Each Look marks the needles found in its text; true once every needle is found.
    bool LookInFolded(std::string_view folded, Sought& sought) const;
    bool LookInAscii(std::string_view text, Sought& sought) const;
    bool LookInPart(const struct MimePart& part, std::span<const unsigned char> message, Sought& sought) const;
    bool LookInMessage(const struct MimePart& root, std::span<const unsigned char> message, Sought& sought) const;
    static bool InAscii(const Needle& needle, std::string_view text);

    std::vector<Needle> needles_;
    // No needle holds a line end: the searchable text's pieces can be looked through one by one.
    bool pieceByPiece_ = false;
};

} // namespace vantrel
