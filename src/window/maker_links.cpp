/*
 * Builds the web and mail link targets from the captions, both through TrimCaption, so that blanks
 * around a caption stay out of the link.
 */
#include "window/maker_links.h"

namespace vantrel {
namespace {

    bool IsBlank(char c)
    {
        // Where char is signed, a byte of 128 or more would be negative without the cast and count
        // as blank.
        return static_cast<unsigned char>(c) <= 32;
    }

} // namespace

std::string TrimCaption(std::string_view caption)
{
    size_t first = 0;
    size_t end = caption.size();
    while (first < end && IsBlank(caption[first])) {
        ++first;
    }
    while (end > first && IsBlank(caption[end - 1])) {
        --end;
    }
    return std::string(caption.substr(first, end - first));
}

std::string WebLinkTarget(std::string_view caption)
{
    return TrimCaption(caption) + "/index.html";
}

std::string MailLinkTarget(std::string_view caption)
{
    return "mailto:" + TrimCaption(caption);
}

} // namespace vantrel
