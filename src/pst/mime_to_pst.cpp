/*
 * Builds a PstMessage from the raw bytes of a mail. MessageFromMime parses the MIME tree, takes
 * subject, sender, recipients and dates from the heading and the root's fields, keeps the header
 * block as text, and leaves bodies and attachments to FillBodies. Address lists pass through
 * SplitAddresses and then ReadMailbox, one mailbox at a time. FillBodies calls MessageFromMime
 * again for an attached message, so nothing here may rely on being at the top level.
 */
#include <algorithm>
#include <string_view>

#include "mail/ascii_text.h"
#include "mail/encoded_words.h"
#include "mail/header_fields.h"
#include "mail/mail_date.h"
#include "mail/mime_message.h"
#include "mail/utf8.h"
#include "pst/mime_bodies.h"
#include "pst/pst_message.h"

namespace vantrel::pst {

namespace {

    // Gives the first field of that name, ignoring case, or null. The pointer leads into root and
    // is valid only while root lives unchanged.
    const std::string* Field(const MimePart& root, std::string_view name)
    {
        for (const MimeField& field : root.fields)
            if (EqualsIgnoringCase(field.name, name))
                return &field.value;
        return nullptr;
    }

    std::string DecodedField(const MimePart& root, std::string_view name)
    {
        const std::string* value = Field(root, name);
        // Raw header bytes become UTF-8 before the encoded words are decoded; a missing field
        // gives an empty string.
        return value ? std::string(Trim(DecodeEncodedWords(RawHeaderTextToUtf8(*value)))) : std::string();
    }

    // Splits an address list at the commas that stand outside quotes, brackets and comments.
    std::vector<std::string> SplitAddresses(std::string_view list)
    {
        std::vector<std::string> parts;
        std::string current;
        bool quoted = false;
        int depth = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            const char c = list[i];
            // Inside quotes a backslash and its next character are copied together, so an escaped
            // quote does not end the quoted text. The backslash stays for Unquoted to remove.
            if (c == '\\' && quoted && i + 1 < list.size()) {
                current += c;
                current += list[++i];
                continue;
            }
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && (c == '<' || c == '('))
                ++depth;
            else if (!quoted && (c == '>' || c == ')') && depth > 0)
                --depth;
            // For "Doe, J" <a@b>, c@d the first comma is inside quotes and is kept, while the
            // second one splits the list in two.
            if (c == ',' && !quoted && depth == 0) {
                parts.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        // The last part has no comma after it. An empty list therefore gives one empty part, which
        // AddRecipients skips.
        parts.push_back(current);
        return parts;
    }

    std::string Unquoted(std::string_view text)
    {
        text = Trim(text);
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            text = text.substr(1, text.size() - 2);
        std::string out;
        // At a backslash that is not the last character, the condition itself appends the next
        // character and then yields false, so the backslash is dropped: a\"b becomes a"b. A final
        // backslash is kept.
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] != '\\' || i + 1 == text.size() || (out += text[++i], false))
                out += text[i];
        return out;
    }

    // "Name <a@b>", "a@b (Name)" or "a@b" as a name and an address.
    PstRecipient ReadMailbox(std::string_view text, RecipientKind kind)
    {
        PstRecipient recipient;
        recipient.kind = kind;
        text = Trim(text);
        // Searching from the end lets a name hold a bracket of its own: "a<b" <c@d> gives the
        // address c@d and the name a<b.
        const size_t open = text.rfind('<');
        const size_t close = text.rfind('>');
        if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
            recipient.address = std::string(Trim(text.substr(open + 1, close - open - 1)));
            recipient.name = Unquoted(text.substr(0, open));
        } else if (const size_t paren = text.find('('); paren != std::string_view::npos && text.back() == ')') {
            recipient.address = std::string(Trim(text.substr(0, paren)));
            // The closing parenthesis is the last character and stands after paren, so the length
            // cannot wrap: for a@b (Name) it is 10 - 4 - 2 = 4.
            recipient.name = std::string(Trim(text.substr(paren + 1, text.size() - paren - 2)));
        } else {
            recipient.address = std::string(text);
        }
        return recipient;
    }

    void AddRecipients(PstMessage& message, const std::string& list, RecipientKind kind)
    {
        for (const std::string& part : SplitAddresses(list))
            if (!Trim(part).empty())
                message.recipients.push_back(ReadMailbox(part, kind));
    }

    // Mail servers put their Received field on top, so the first one is the latest; its date
    // follows the last semicolon. Without a field or a semicolon there is no value, and
    // MessageFromMime uses the heading's date.
    std::optional<int64_t> ReceivedTime(const MimePart& root)
    {
        const std::string* received = Field(root, "received");
        if (!received)
            return std::nullopt;
        const size_t semicolon = received->rfind(';');
        if (semicolon == std::string::npos)
            return std::nullopt;
        return ParseMailDate(Trim(std::string_view(*received).substr(semicolon + 1)));
    }

} // namespace

PstMessage MessageFromMime(std::span<const unsigned char> bytes)
{
    PstMessage message;
    message.size = bytes.size();
    const MimePart root = ParseMime(bytes);
    const MessageHeading heading = ReadHeading(root, bytes);
    message.subject = heading.subject;
    // The kind passed here has no effect, as just the name and address are taken from the result.
    const PstRecipient sender = ReadMailbox(heading.from, RecipientKind::To);
    message.senderName = sender.name.empty() ? sender.address : sender.name;
    message.senderAddress = sender.address;
    AddRecipients(message, heading.to, RecipientKind::To);
    AddRecipients(message, heading.cc, RecipientKind::Cc);
    AddRecipients(message, DecodedField(root, "bcc"), RecipientKind::Bcc);
    message.sentTime = heading.date;
    message.receivedTime = ReceivedTime(root);
    if (!message.receivedTime)
        message.receivedTime = heading.date;
    // If no header length is found, the start of the root's body stands in for it; the min below
    // keeps the view within the bytes.
    const size_t headerLength = HeaderBlockLength(bytes).value_or(root.bodyBegin);
    message.transportHeaders = RawHeaderTextToUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), std::min(headerLength, bytes.size())));
    message.messageId = DecodedField(root, "message-id");
    FillBodies(message, root, bytes);
    return message;
}

} // namespace vantrel::pst
