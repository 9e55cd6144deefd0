/*
 * Parses a message once, in the constructor, into what the preview shows: heading, body text,
 * attachment list and the page starts of the source. Pictures and attachment bytes are decoded on
 * request, so the raw bytes and the part tree are kept for the object's whole life.
 */
#include "viewer/previewed_message.h"

#include "viewer/source_pages.h"
#include "viewer/viewer_texts.h"

#include <algorithm>

namespace vantrel {
namespace {

    bool HasEightBit(std::span<const unsigned char> bytes)
    {
        return std::any_of(bytes.begin(), bytes.end(), [](unsigned char c) { return c >= 0x80; });
    }

    bool CharsetUndeclared(const MimePart* part, std::span<const unsigned char> message)
    {
        // A missing charset counts only when the part's body has a byte of 0x80 or more.
        return part != nullptr && part->Param("charset").empty()
            && HasEightBit(message.subspan(part->bodyBegin, part->bodyEnd - part->bodyBegin));
    }

} // namespace

// bytes_ is declared before root_, so the parser sees the bytes already moved in.
PreviewedMessage::PreviewedMessage(std::string bytes, std::string_view fallbackCharset)
    : bytes_(std::move(bytes))
    , root_(std::make_unique<MimePart>(ParseMime(Bytes())))
{
    heading_ = ReadHeading(*root_, Bytes());
    for (std::string* field : { &heading_.from, &heading_.to, &heading_.cc, &heading_.subject, &heading_.dateText }) {
        *field = FieldText(*field);
    }
    pageStarts_ = SourcePageStarts(bytes_);
    pictures_ = std::make_unique<PictureParts>(*root_, Bytes());
    ReadBody(fallbackCharset);
    attachments_ = ListAttachments(*root_, Bytes(), &limited_);
    AttachmentReader reader(Bytes());
    // entries_ follows attachments_ one for one, so a place in the shown list is also the index
    // AttachmentBytes takes.
    for (const Attachment& attachment : attachments_) {
        AttachmentEntry entry;
        entry.name = attachment.name;
        entry.type = attachment.type;
        entry.size = reader.Bytes(attachment).size();
        entry.message = attachment.type == "message/rfc822";
        entries_.push_back(std::move(entry));
    }
}

void PreviewedMessage::ReadBody(std::string_view fallbackCharset)
{
    MessageBody body = FindBody(*root_, Bytes());
    if (body.html != nullptr) {
        html_ = PartText(*body.html, Bytes(), fallbackCharset);
        remote_ = HtmlAsksForRemoteContent(html_);
    }
    if (body.plain != nullptr) {
        text_ = PartText(*body.plain, Bytes(), fallbackCharset);
    } else if (!html_.empty()) {
        // Only a missing plain part falls back to the HTML; one that is there but empty leaves the
        // text empty.
        text_ = HtmlToText(html_);
    }
    charsetMatters_ = CharsetUndeclared(body.plain, Bytes()) || CharsetUndeclared(body.html, Bytes());
}

std::string PreviewedMessage::AttachmentBytes(size_t i) const
{
    return i < attachments_.size() ? vantrel::AttachmentBytes(attachments_[i], Bytes()) : std::string();
}

std::string_view PreviewedMessage::SourcePage(size_t page) const
{
    if (page >= pageStarts_.size()) {
        return {};
    }
    // The last page has no following start and runs to the end of the source.
    size_t end = page + 1 < pageStarts_.size() ? pageStarts_[page + 1] : bytes_.size();
    return std::string_view(bytes_).substr(pageStarts_[page], end - pageStarts_[page]);
}

} // namespace vantrel
