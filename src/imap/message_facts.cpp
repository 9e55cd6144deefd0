/*
 * Reads the facts that identify a message out of its raw bytes and turns them into IMAP search
 * text. ReadMessageFacts cuts off the header block, takes two fields from it as they stand and
 * works out the size with CRLF endings; SearchCriteria builds on its result. SameHeader and
 * MessageDigestText work on the bytes alone, the one comparing headers, the other hashing the
 * whole message. No state is kept between calls.
 */
#include "imap/message_facts.h"

#include "carve/message_hash.h"
#include "imap/imap_command.h"
#include "mail/header_fields.h"

#include <cstdio>

namespace vantrel {
namespace {

    // The colon has to follow the name directly; setting bit 0x20 makes ASCII letters compare
    // without case.
    bool SameName(std::string_view line, std::string_view name)
    {
        if (line.size() <= name.size() || line[name.size()] != ':')
            return false;
        for (size_t i = 0; i < name.size(); ++i) {
            if ((line[i] | 0x20) != (name[i] | 0x20))
                return false;
        }
        return true;
    }

    std::string Trimmed(std::string text)
    {
        const size_t begin = text.find_first_not_of(" \t");
        const size_t end = text.find_last_not_of(" \t\r");
        return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
    }

    // The first field of that name in the header, its lines joined.
    std::string RawField(std::string_view header, std::string_view name)
    {
        std::string value;
        bool inField = false;
        for (size_t at = 0; at < header.size();) {
            size_t end = header.find('\n', at);
            end = end == std::string_view::npos ? header.size() : end;
            std::string_view line = header.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            const bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
            if (inField && continuation) {
                // The field may have nothing after its colon: "Message-ID:" and then " <a@b>" give
                // "<a@b>", with no space in front.
                value += (value.empty() ? "" : " ") + Trimmed(std::string(line));
                continue;
            }
            // Tested before the name, so that a second field of the same name ends the first
            // instead of replacing it.
            if (inField)
                break;
            if (SameName(line, name)) {
                value = Trimmed(std::string(line.substr(name.size() + 1)));
                inField = true;
            }
        }
        return value;
    }

} // namespace

MessageFacts ReadMessageFacts(std::string_view message)
{
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(message.data()), message.size());
    MessageFacts facts;
    facts.date = ReadHeaderFields(bytes).date;
    // Where no end of the header is found, fields are looked for in the first kMaxHeaderBytes at
    // most.
    const size_t headerLength = HeaderBlockLength(bytes).value_or(std::min(message.size(), kMaxHeaderBytes));
    const std::string_view header = message.substr(0, headerLength);
    facts.messageId = RawField(header, "Message-ID");
    facts.dateText = RawField(header, "Date");
    facts.crlfSize = message.size();
    // One more byte for each LF without a CR: "a\nb\r\n" has 5 bytes and counts as 6.
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\n' && (i == 0 || message[i - 1] != '\r'))
            ++facts.crlfSize;
    }
    return facts;
}

std::string SearchCriteria(const MessageFacts& facts)
{
    if (const auto id = QuotedString(facts.messageId, false); id && !facts.messageId.empty())
        return "HEADER Message-ID " + *id;
    std::string criteria;
    if (const auto date = QuotedString(facts.dateText, false); date && !facts.dateText.empty())
        criteria = "HEADER Date " + *date + " ";
    // Both bounds are exclusive, so a size of 120 is asked for as LARGER 119 SMALLER 121. For size
    // 0 the unsigned subtraction would wrap, so the lower bound stays 0.
    return criteria + "LARGER " + std::to_string(facts.crlfSize == 0 ? 0 : facts.crlfSize - 1) + " SMALLER "
        + std::to_string(facts.crlfSize + 1);
}

bool SameHeader(std::string_view serverHeader, std::string_view message)
{
    const auto withoutCr = [](std::string_view text) {
        std::string plain;
        plain.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            // Only a CR right before an LF is dropped; any other is content and has to match.
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                plain.push_back(text[i]);
        }
        return plain;
    };
    const std::string header = withoutCr(serverHeader);
    // A CR dropped for each line: the message's part that can hold the header is at most twice it.
    return withoutCr(message.substr(0, std::min(message.size(), 2 * serverHeader.size() + 2))).starts_with(header);
}

std::string MessageDigestText(std::string_view message)
{
    MessageHasher hasher;
    hasher.Add(reinterpret_cast<const unsigned char*>(message.data()), message.size());
    const MessageDigest digest = hasher.Finish();
    // Two halves of 16 digits, zero-padded so that the length is fixed, and the closing null.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(digest.high),
        static_cast<unsigned long long>(digest.low));
    return text;
}

} // namespace vantrel
