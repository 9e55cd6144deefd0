#pragma once

#include "mail/mime_message.h"
#include "viewer/picture_parts.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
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
    // The source in pages of at most kSourcePageBytes, for a view to show one at a time.
    size_t SourcePageCount() const { return pageStarts_.size(); }
    // Empty past the last page.
    std::string_view SourcePage(size_t page) const;
    // The heading's fields as they are shown: one line each, long ones clipped (FieldText).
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
    // The picture that a cid: link names, decoded once however often it is asked for; nullopt
    // when the message holds no part of that Content-ID.
    std::optional<PictureBytes> PictureById(std::string_view id) const { return pictures_->Find(id); }
    // How many parts PictureById has decoded.
    size_t PicturesDecoded() const { return pictures_->Decoded(); }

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
    std::vector<size_t> pageStarts_;
    std::unique_ptr<PictureParts> pictures_;
};

} // namespace vantrel
