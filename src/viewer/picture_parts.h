#pragma once

#include "mail/mime_message.h"

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vantrel {

// A picture that a message's html names by cid:, decoded.
struct PictureBytes {
    size_t key = 0; // the same for every name of one part, and for parts of the same bytes
    const std::string* bytes = nullptr; // lives as long as the PictureParts
};

// The parts of one message that cid: links name, found through an index made once and decoded
// once each, however many links name them: a view that turns a picture into pixels once per key
// does so once per picture.
class PictureParts {
public:
    // `root` and `message` outlive this.
    PictureParts(const MimePart& root, std::span<const unsigned char> message);

    // The part whose Content-ID is `id`, as FindContentId finds it; nullopt when there is none.
    std::optional<PictureBytes> Find(std::string_view id);
    // How many parts have been decoded.
    size_t Decoded() const { return decoded_; }

private:
    void Index(const MimePart& part);

    std::span<const unsigned char> message_;
    std::unordered_map<std::string_view, const MimePart*> byId_; // the first part of each Content-ID
    std::unordered_map<const MimePart*, size_t> keys_;
    std::deque<std::string> pictures_; // by key
    std::unordered_multimap<size_t, size_t> byHash_; // hash of the bytes -> key
    size_t decoded_ = 0;
};

} // namespace vantrel
