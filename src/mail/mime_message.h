#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

// How far a hostile message may make the reader descend, and how many parts it may make it keep.
struct MimeLimits {
    size_t maxDepth = 20;
    size_t maxParts = 2000;
};

// A header field as it stands: name as written, value unfolded (CRLF+WSP -> WSP), raw bytes.
struct MimeField {
    std::string name;
    std::string value;
};

struct MimePart {
    std::vector<MimeField> fields;
    // Lower-case type/subtype; text/plain by default, message/rfc822 inside multipart/digest.
    std::string type = "text/plain";
    // Content-Type parameters: names lower-case, values decoded to UTF-8.
    std::vector<std::pair<std::string, std::string>> params;
    // Lower-case "inline", "attachment" or empty.
    std::string disposition;
    // UTF-8 from Content-Disposition filename or Content-Type name; unsanitised.
    std::string fileName;
    // Without the angle brackets.
    std::string contentId;
    // Lower-case; empty means 7bit.
    std::string transferEncoding;
    // Byte offsets into the message.
    size_t headerBegin = 0, bodyBegin = 0, bodyEnd = 0;
    // The parts of a multipart; for message/rfc822 the one embedded message.
    std::vector<MimePart> children;
    // A multipart whose closing boundary is missing, or a part that the message's end cut.
    bool cut = false;
    // A part whose contents were not all read: MimeLimits stopped the reader inside it.
    bool limited = false;

    // The parameter's value; empty when absent.
    std::string Param(std::string_view name) const;
};

// Parses a whole message. Never throws on any input; stops descending at the limits (a part
// past them is kept as a leaf).
MimePart ParseMime(std::span<const unsigned char> message, MimeLimits limits = {});

// The body of `part` with its transfer encoding undone: base64 forgiving of junk and missing
// padding, quoted-printable with bad escapes kept as they stand, anything else as it stands.
std::string DecodedBody(const MimePart& part, std::span<const unsigned char> message);

// The text of a text/* part as UTF-8 with "\n" line ends, format=flowed joined: read in its
// charset, or when it has none or an unknown one as UTF-8 if valid, else in `fallbackCharset`.
std::string PartText(
    const MimePart& part, std::span<const unsigned char> message, std::string_view fallbackCharset = "WINDOWS-1252");
// PartText of a part whose body `decoded` already holds, as DecodedBody gives it.
std::string DecodedPartText(
    const MimePart& part, std::string decoded, std::string_view fallbackCharset = "WINDOWS-1252");

// Header fields decoded for display.
struct MessageHeading {
    std::string from, to, cc, subject;
    std::optional<int64_t> date;
    std::string dateText;
};

MessageHeading ReadHeading(const MimePart& root, std::span<const unsigned char> message);

// The parts the viewer shows as the message's body; either may be null.
struct MessageBody {
    const MimePart* plain = nullptr;
    const MimePart* html = nullptr;
};

// The main body: within multipart/alternative the first plain and the last html, within any
// other multipart the first part (or the one named by related's start); never inside
// attachments or message/rfc822 parts. Given the message, an alternative that holds nothing
// but white space is passed over; without it, one that holds no byte.
MessageBody FindBody(const MimePart& root, std::span<const unsigned char> message = {});

// The text parts a search looks through, in the order they stand: the body's parts, and every
// other text/plain or text/html leaf that is no attachment (neither named nor disposed as one),
// outside attached messages. A named part that is shown as the body is searched too.
std::vector<const MimePart*> SearchedTextParts(const MimePart& root);

struct Attachment {
    // Display name, made safe; "part 3.bin" or "message.eml" and the like when the part has none.
    std::string name;
    // Lower-case MIME type; for uuencoded blocks guessed from the extension.
    std::string type;
    // Null for uuencoded blocks.
    const MimePart* part = nullptr;
    // For uuencoded blocks: the lines' byte range within PartText(*textPart).
    size_t uuBegin = 0, uuEnd = 0;
    const MimePart* textPart = nullptr;
    // The Content-ID when the html body refers to it with cid:.
    std::string inlineId;
};

// Every leaf that is not the body, a body part that is named as a file (shown and saved both),
// message/rfc822 parts as one attachment each, and the uuencoded blocks of the plain body, as
// many as MimeLimits::maxParts. `*limited` (when given) tells whether a limit left any out.
std::vector<Attachment> ListAttachments(
    const MimePart& root, std::span<const unsigned char> message, bool* limited = nullptr);

// The body of a message and its texts, read once for a caller that needs them beside the
// attachments: `plain` and `html` as PartText gives them, `htmlBytes` as DecodedBody does.
struct BodyTexts {
    MessageBody body;
    std::string plain;
    std::string html;
    std::string htmlBytes;
};
BodyTexts ReadBodyTexts(const MimePart& root, std::span<const unsigned char> message);
// ListAttachments with the body's texts already read.
std::vector<Attachment> ListAttachments(
    const MimePart& root, std::span<const unsigned char> message, const BodyTexts& texts, bool* limited = nullptr);

// True when MimeLimits stopped the reader anywhere in the tree: parts past the last one kept, or
// nested past the deepest, were not read.
bool ReachedLimits(const MimePart& root);

// The attachment's bytes exactly: the decoded payload, the embedded message's bytes, or the
// uudecoded bytes.
std::string AttachmentBytes(const Attachment& attachment, std::span<const unsigned char> message);

// AttachmentBytes for all the attachments of one message: the text that holds uuencoded blocks
// is converted once for all of its blocks, not once for each.
class AttachmentReader {
public:
    explicit AttachmentReader(std::span<const unsigned char> message)
        : message_(message)
    {
    }
    // With the PartText of `textPart` already read.
    AttachmentReader(std::span<const unsigned char> message, const MimePart* textPart, std::string text)
        : message_(message)
        , textPart_(textPart)
        , text_(std::move(text))
    {
    }

    std::string Bytes(const Attachment& attachment);

private:
    std::span<const unsigned char> message_;
    const MimePart* textPart_ = nullptr;
    std::string text_;
};

// Unique, safe file names for saving all `attachments` of one message into one folder.
std::vector<std::string> AttachmentFileNames(const std::vector<Attachment>& attachments);

// The part whose Content-ID is `id` (without brackets); null when none.
const MimePart* FindContentId(const MimePart& root, std::string_view id);

// HTML as plain text for a view that cannot render it.
std::string HtmlToText(std::string_view html);

// True when the html asks for content from outside the message (remote images, stylesheets,
// backgrounds).
bool HtmlAsksForRemoteContent(std::string_view html);

// Text folded for search: invalid bytes as U+FFFD, simple case folding, Latin letters with
// diacritics as their base letters (é -> e, ß -> ss, æ -> ae, ł -> l).
std::string FoldForSearch(std::string_view utf8);

// What a search looks in besides a message's own text, outside attached messages: the file
// names of its parts, and the messages attached to it (the root of each).
struct AttachedParts {
    std::vector<const std::string*> names;
    std::vector<const MimePart*> messages;
};
AttachedParts FindAttachedParts(const MimePart& root);

// Everything a search looks in, folded: From, To, Cc, Subject, the text of every part of
// SearchedTextParts, html as text, the names of FindAttachedParts and then, likewise, each
// attached message, separated by "\n".
std::string SearchableText(const MimePart& root, std::span<const unsigned char> message);

} // namespace vantrel
