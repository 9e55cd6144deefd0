#pragma once

#include "mail/mime_message.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vantrel {

// One attachment as the preview lists it.
struct AttachmentEntry {
    std::string name; // safe to stand as a file name
    std::string type;
    uint64_t size = 0; // decoded
    bool message = false; // an attached message, which opens in a preview of its own
};

// One message read whole for the preview: its bytes, its parts and what it shows. The bytes
// live only as long as the message is previewed.
class PreviewedMessage {
public:
    // `fallbackCharset` reads text whose charset is not declared.
    PreviewedMessage(std::string bytes, std::string_view fallbackCharset);

    const std::string& Source() const { return bytes_; }
    const MessageHeading& Heading() const { return heading_; }
    // The body as plain text: the plain part, else the HTML part made into text.
    const std::string& Text() const { return text_; }
    // The HTML part as UTF-8; empty when the message has none.
    const std::string& Html() const { return html_; }
    bool AsksForRemoteContent() const { return remote_; }
    // True when the body holds 8-bit text without a declared charset: the reader's choice of
    // charset changes what it shows.
    bool CharsetMatters() const { return charsetMatters_; }
    const std::vector<AttachmentEntry>& Attachments() const { return entries_; }
    // True when the message has more parts, or parts nested deeper, than are read: what lies
    // past them is neither shown, searched nor listed.
    bool ReachedLimits() const { return limited_; }

    // The bytes of attachment `i` exactly as the sender attached them.
    std::string AttachmentBytes(size_t i) const;
    // The file names under which all attachments are saved side by side.
    std::vector<std::string> AttachmentFileNames() const { return vantrel::AttachmentFileNames(attachments_); }
    // The part named by a cid: link, its type and bytes; false when the message holds none.
    bool ContentById(std::string_view id, std::string* type, std::string* bytes) const;

private:
    std::span<const unsigned char> Bytes() const
    {
        return { reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size() };
    }
    void ReadBody(std::string_view fallbackCharset);

    std::string bytes_;
    std::unique_ptr<MimePart> root_;
    MessageHeading heading_;
    std::string text_;
    std::string html_;
    bool remote_ = false;
    bool charsetMatters_ = false;
    bool limited_ = false;
    std::vector<Attachment> attachments_;
    std::vector<AttachmentEntry> entries_;
};

} // namespace vantrel
