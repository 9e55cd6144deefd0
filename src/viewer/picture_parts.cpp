/*
 * Answers cid: lookups from a depth-first index of the part tree, decoding a part on its first
 * lookup and giving parts with equal bytes one key.
 */
#include "viewer/picture_parts.h"

#include <functional>

namespace vantrel {

PictureParts::PictureParts(const MimePart& root, std::span<const unsigned char> message)
    : message_(message)
{
    Index(root);
}

// In the order FindContentId looks: the part itself, then its children, depth first.
void PictureParts::Index(const MimePart& part)
{
    if (!part.contentId.empty()) {
        // emplace keeps an entry that is already there, so of two parts with one Content-ID the
        // first in this order wins.
        byId_.emplace(part.contentId, &part);
    }
    for (const MimePart& child : part.children) {
        Index(child);
    }
}

std::optional<PictureBytes> PictureParts::Find(std::string_view id)
{
    auto named = byId_.find(id);
    if (named == byId_.end()) {
        return std::nullopt;
    }
    if (auto known = keys_.find(named->second); known != keys_.end()) {
        return PictureBytes { known->second, &pictures_[known->second] };
    }
    std::string bytes = DecodedBody(*named->second, message_);
    ++decoded_;
    size_t hash = std::hash<std::string_view> {}(bytes);
    // The next free key also stands for "no equal picture found" until the loop below replaces it.
    size_t key = pictures_.size();
    for (auto [same, end] = byHash_.equal_range(hash); same != end; ++same) {
        if (pictures_[same->second] == bytes) {
            key = same->second;
            break;
        }
    }
    if (key == pictures_.size()) {
        // A deque's push_back moves no earlier element, so pointers already handed out stay valid.
        pictures_.push_back(std::move(bytes));
        byHash_.emplace(hash, key);
    }
    keys_.emplace(named->second, key);
    return PictureBytes { key, &pictures_[key] };
}

} // namespace vantrel
