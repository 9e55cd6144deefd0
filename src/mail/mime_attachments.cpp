/*
 * Finds the attachments of a parsed message, decodes their contents and gives them usable file
 * names. The body is chosen and decoded first; a walk over the part tree then lists what is not
 * body, and uuencoded blocks inside the plain body are added after it. An entry refers either to a
 * MIME part or to a range of a text part's decoded text, and the reader decodes it accordingly.
 * Entries hold pointers into the part tree, which must therefore outlive them and stay in place.
 */
#include "mail/ascii_text.h"
#include "mail/file_names.h"
#include "mail/mime_decode.h"
#include "mail/mime_message.h"
#include "mail/unique_names.h"
#include "mail/uu_blocks.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace vantrel {

namespace {

    // As many as a message may have parts: text full of tiny uuencoded blocks must not list millions.
    constexpr size_t kMaxListed = MimeLimits {}.maxParts;

    struct TypeExtension {
        std::string_view type;
        std::string_view extension;
    };

    // The order matters to TypeOfName, which takes the first match: "jpg" gives image/jpeg, "wav"
    // audio/wav and "rtf" text/rtf.
    constexpr TypeExtension kExtensions[] = { { "text/plain", "txt" }, { "text/html", "html" }, { "image/jpeg", "jpg" },
        { "image/jpg", "jpg" }, { "image/pjpeg", "jpg" }, { "image/png", "png" }, { "image/gif", "gif" },
        { "image/bmp", "bmp" }, { "image/tiff", "tif" }, { "application/pdf", "pdf" }, { "application/zip", "zip" },
        { "application/msword", "doc" }, { "application/vnd.ms-excel", "xls" },
        { "application/vnd.ms-powerpoint", "ppt" }, { "audio/mpeg", "mp3" }, { "audio/wav", "wav" },
        { "audio/x-wav", "wav" }, { "video/mpeg", "mpg" }, { "video/x-msvideo", "avi" }, { "text/rtf", "rtf" },
        { "application/rtf", "rtf" }, { "text/x-vcard", "vcf" }, { "text/calendar", "ics" } };

    std::string_view ExtensionOf(std::string_view name)
    {
        // The result includes the dot. A name that only starts with a dot has no extension, nor
        // has one with more than eight characters after the dot, or with a space there, as in
        // "Dear Mr. Smith".
        const size_t dot = name.rfind('.');
        if (dot == std::string_view::npos || dot == 0 || name.size() - dot > 9
            || name.find(' ', dot) != std::string_view::npos)
            return {};
        return name.substr(dot);
    }

    std::string TypeOfName(std::string_view name)
    {
        std::string extension = LowerCase(ExtensionOf(name));
        // The table knows only "jpg", so the longer spelling is mapped to it before the search.
        if (extension == ".jpeg")
            extension = ".jpg";
        for (const TypeExtension& known : kExtensions) {
            // The size test keeps substr(1) from throwing on an empty extension and skips a lone
            // dot.
            if (extension.size() > 1 && extension.substr(1) == known.extension)
                return std::string(known.type);
        }
        return "application/octet-stream";
    }

    std::string DefaultName(const MimePart& part, std::span<const unsigned char> message, size_t number)
    {
        if (part.type == "message/rfc822") {
            const std::string subject
                = part.children.empty() ? std::string() : ReadHeading(part.children[0], message).subject;
            // Four bytes are kept free for ".eml", so the finished name stays within
            // kMaxNameBytes.
            const std::string safe = SafeNameText(subject, kMaxNameBytes - 4);
            return (safe.empty() ? "message" : safe) + ".eml";
        }
        std::string_view extension = "bin";
        for (const TypeExtension& known : kExtensions) {
            if (known.type == part.type)
                extension = known.extension;
        }
        return "part " + std::to_string(number) + "." + std::string(extension);
    }

    void CollectContentIds(const MimePart& part, std::set<std::string, std::less<>>& ids)
    {
        if (!part.contentId.empty())
            ids.insert(part.contentId);
        for (const MimePart& child : part.children)
            CollectContentIds(child, ids);
    }

    std::string PercentDecodedId(std::string_view raw)
    {
        std::string id;
        id.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            // Both digits must exist and be hexadecimal, so "%40" becomes "@" while "50%" or "%zz"
            // is kept as written. The check also means std::stoi cannot fail on them.
            if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1]))
                && std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
                id.push_back(static_cast<char>(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16)));
                i += 2;
            } else {
                id.push_back(raw[i]);
            }
        }
        return id;
    }

    // The Content-IDs among `known` that `html` names in cid: references, %-escapes undone. An id
    // ends at a delimiter or where the next "cid:" begins, so that every byte is read for one
    // reference at most however the references run together.
    std::set<std::string, std::less<>> ReferencedIds(
        std::string_view html, const std::set<std::string, std::less<>>& known)
    {
        std::set<std::string, std::less<>> ids;
        if (known.empty())
            return ids;
        // Positions found in the lower-cased copy are used to cut `html` itself, so LowerCase must
        // keep the length unchanged. The id is taken from `html` to preserve its case.
        const std::string lower = LowerCase(html);
        for (size_t at = lower.find("cid:"); at != std::string::npos;) {
            const size_t next = lower.find("cid:", at + 4);
            // For the last reference `next` is npos, and the minimum turns that into the end of
            // the text.
            const std::string_view rest = html.substr(at + 4, std::min(next, html.size()) - (at + 4));
            std::string id
                = PercentDecodedId(rest.substr(0, std::min(rest.find_first_of("\"' \t\r\n>)"), rest.size())));
            // Text that merely looks like a reference is dropped here, so the result cannot grow
            // beyond the ids the message really has.
            if (known.contains(id))
                ids.insert(std::move(id));
            at = next;
        }
        return ids;
    }

    // Gathers the list for one message. It is built by aggregate initialisation, so the order of
    // its fields, with `limited` last, must match the initialiser in ListAttachments.
    struct Lister {
        std::span<const unsigned char> message;
        MessageBody body;
        std::set<std::string, std::less<>> inlineIds;
        std::vector<Attachment> found;

        // `alternative`: the part is one of a multipart/alternative's, whose unnamed text is
        // the body, or an empty alternative passed over, never an attachment.
        void Walk(const MimePart& part, bool alternative = false)
        {
            // Parts are compared by address, so `body` must come from the same tree. A body part
            // that carries a file name is still listed.
            if ((&part == body.plain || &part == body.html) && part.fileName.empty())
                return;
            if (alternative && part.fileName.empty() && (part.type == "text/plain" || part.type == "text/html"))
                return;
            if (part.type.starts_with("multipart/")) {
                // The flag holds for direct children only: a multipart/related inside an
                // alternative passes false on to its own parts.
                for (const MimePart& child : part.children)
                    Walk(child, part.type == "multipart/alternative");
                return;
            }
            // Only multiparts are walked into, so an attached message/rfc822 becomes one entry and
            // its inner parts are not listed.
            Attachment attachment;
            attachment.part = &part;
            attachment.type = part.type;
            attachment.name = SafeNameText(part.fileName, kMaxNameBytes);
            // The number is the entry's place in the list: a nameless PDF after two entries
            // becomes "part 3.pdf".
            if (attachment.name.empty())
                attachment.name = DefaultName(part, message, found.size() + 1);
            if (!part.contentId.empty() && inlineIds.contains(part.contentId))
                attachment.inlineId = part.contentId;
            found.push_back(std::move(attachment));
        }

        bool limited = false;

        void AddUuBlocks(const MimePart& textPart, const std::string& text)
        {
            for (const UuBlock& block : FindUuBlocks(text)) {
                // The count includes the MIME parts already listed. `limited` is set only when
                // another block is waiting, not when the list is exactly full.
                if (found.size() >= kMaxListed) {
                    limited = true;
                    return;
                }
                Attachment attachment;
                attachment.name = SafeNameText(block.name, kMaxNameBytes);
                if (attachment.name.empty())
                    attachment.name = "part " + std::to_string(found.size() + 1) + ".bin";
                attachment.type = TypeOfName(attachment.name);
                // These are offsets into the decoded text of `textPart`, not into the message.
                // They hold only for the same text that PartText yields again in AttachmentReader.
                attachment.uuBegin = block.begin;
                attachment.uuEnd = block.end;
                attachment.textPart = &textPart;
                found.push_back(std::move(attachment));
            }
        }
    };

} // namespace

BodyTexts ReadBodyTexts(const MimePart& root, std::span<const unsigned char> message)
{
    BodyTexts texts { FindBody(root, message), {}, {}, {} };
    if (texts.body.plain)
        texts.plain = PartText(*texts.body.plain, message);
    if (texts.body.html) {
        // The decoded bytes are kept beside the text, so the HTML part is decoded once for both.
        texts.htmlBytes = DecodedBody(*texts.body.html, message);
        texts.html = DecodedPartText(*texts.body.html, texts.htmlBytes);
    }
    return texts;
}

std::vector<Attachment> ListAttachments(const MimePart& root, std::span<const unsigned char> message, bool* limited)
{
    return ListAttachments(root, message, ReadBodyTexts(root, message), limited);
}

std::vector<Attachment> ListAttachments(
    const MimePart& root, std::span<const unsigned char> message, const BodyTexts& texts, bool* limited)
{
    Lister lister { message, texts.body, {}, {}, false };
    // Without an HTML body nothing can refer to a part by its id, so the inline set stays empty.
    if (lister.body.html) {
        std::set<std::string, std::less<>> known;
        CollectContentIds(root, known);
        lister.inlineIds = ReferencedIds(texts.html, known);
    }
    // The walk comes first because default names and the limit for uuencoded blocks both depend on
    // how many entries exist already.
    lister.Walk(root);
    if (lister.body.plain)
        lister.AddUuBlocks(*lister.body.plain, texts.plain);
    if (limited != nullptr)
        *limited = lister.limited || ReachedLimits(root);
    // The explicit move avoids a copy, since a member of a local is not moved from by a plain
    // return.
    return std::move(lister.found);
}

bool ReachedLimits(const MimePart& root)
{
    return root.limited
        || std::ranges::any_of(root.children, [](const MimePart& child) { return ReachedLimits(child); });
}

std::string AttachmentReader::Bytes(const Attachment& attachment)
{
    if (attachment.part)
        return DecodedBody(*attachment.part, message_);
    if (!attachment.textPart)
        return {};
    // The text is kept between calls, so reading many blocks of one part in a row decodes it once.
    // Switching to another part replaces it.
    if (textPart_ != attachment.textPart) {
        text_ = PartText(*attachment.textPart, message_);
        textPart_ = attachment.textPart;
    }
    // `end` is clamped first and `begin` then to `end`, so the length cannot wrap: offsets 120 and
    // 150 in a text of 100 bytes both become 100 and give an empty range.
    const size_t end = std::min(attachment.uuEnd, text_.size());
    const size_t begin = std::min(attachment.uuBegin, end);
    return DecodeUuencoded(std::string_view(text_).substr(begin, end - begin));
}

std::string AttachmentBytes(const Attachment& attachment, std::span<const unsigned char> message)
{
    // Each call makes a new reader, so nothing is reused; for several blocks of one text, a shared
    // AttachmentReader saves the repeated decoding.
    return AttachmentReader(message).Bytes(attachment);
}

std::vector<std::string> AttachmentFileNames(const std::vector<Attachment>& attachments)
{
    // Names are made unique per extension, so that "a.jpg" twice gives "a (2).jpg".
    std::map<std::string, UniqueNames> byExtension;
    std::vector<std::string> names;
    names.reserve(attachments.size());
    for (const Attachment& attachment : attachments) {
        std::string name = SafeNameText(attachment.name, kMaxNameBytes);
        if (name.empty())
            name = "attachment";
        if (IsReservedDeviceName(name))
            name = "_" + name;
        // This is a view into `name`, so it is taken only after the prefix above has been added,
        // and `name` must not change from here on.
        const std::string_view extension = ExtensionOf(name);
        // The stem gives up the extension's length and six bytes more, leaving room for a suffix
        // such as " (2)", which takes four.
        const std::string stem = CutName(
            std::string_view(name).substr(0, name.size() - extension.size()), kMaxNameBytes - extension.size() - 6);
        names.push_back(
            byExtension[UniqueNames::Key(extension)].Add(stem.empty() ? "attachment" : stem) + std::string(extension));
    }
    return names;
}

} // namespace vantrel
