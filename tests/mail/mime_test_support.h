#pragma once

// Helpers of the MIME reader's tests: messages as spans, and a part tree written as one line.

#include "mail/mime_message.h"

#include <span>
#include <string>
#include <string_view>

namespace vantrel::testing {

inline std::span<const unsigned char> Bytes(std::string_view text)
{
    return { reinterpret_cast<const unsigned char*>(text.data()), text.size() };
}

// "multipart/mixed{text/plain,image/gif}", with "!" after a part that is cut.
inline std::string TreeText(const MimePart& part)
{
    std::string text = part.type + (part.cut ? "!" : "");
    if (part.children.empty())
        return text;
    text += "{";
    for (size_t i = 0; i < part.children.size(); ++i)
        text += (i ? "," : "") + TreeText(part.children[i]);
    return text + "}";
}

// The part's body bytes as they stand in `message`.
inline std::string_view BodyText(const MimePart& part, std::string_view message)
{
    return message.substr(part.bodyBegin, part.bodyEnd - part.bodyBegin);
}

// `depth` multiparts, each the only part of the one before, around the part `leaf` begins.
inline std::string NestedMultiparts(size_t depth, std::string_view leaf)
{
    std::string message;
    for (size_t i = 0; i < depth; ++i)
        message
            += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n--b" + std::to_string(i) + "\n";
    return message + std::string(leaf);
}

} // namespace vantrel::testing
