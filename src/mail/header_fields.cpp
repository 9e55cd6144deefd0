/*
 * Pulls four fields out of a mail header as UTF-8 text and a parsed date, and measures the
 * header's length. ReadHeaderFields works in two passes: CollectFields walks the lines and keeps
 * raw values in one RawFields slot per FieldId, then each slot is converted, trimmed and, for From
 * and Subject, decoded. HeaderBlockLength scans by itself, so neither public function needs the
 * other to run first. Both look at no more than kMaxHeaderBytes.
 */
#include "mail/header_fields.h"
#include "mail/ascii_text.h"
#include "mail/encoded_words.h"
#include "mail/mail_date.h"
#include "mail/utf8.h"

#include <algorithm>
#include <string_view>

namespace vantrel {

namespace {

    enum class FieldId { kOther, kDate, kFrom, kSubject, kMessageId };

    // Indexed by the numeric value of FieldId, so the array must have as many slots as there are
    // enumerators. The kOther slot stays empty.
    struct RawFields {
        std::optional<std::string> values[5];
    };

    bool IsBlank(char c)
    {
        return c == ' ' || c == '\t';
    }

    FieldId Identify(std::string_view name)
    {
        // EqualsIgnoringCase does the matching, so "SUBJECT" and "Subject" both find the "subject"
        // entry.
        constexpr std::pair<std::string_view, FieldId> kNames[] = { { "date", FieldId::kDate },
            { "from", FieldId::kFrom }, { "subject", FieldId::kSubject }, { "message-id", FieldId::kMessageId } };
        for (const auto& [known, id] : kNames) {
            if (EqualsIgnoringCase(name, known))
                return id;
        }
        return FieldId::kOther;
    }

    // The field name of `line` when it starts a field: printable ASCII without a colon, then a colon.
    std::optional<std::string_view> FieldName(std::string_view line)
    {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        const std::string_view name = line.substr(0, colon);
        if (!std::ranges::all_of(name, [](char c) { return c > ' ' && c < 0x7F; }))
            return std::nullopt;
        return name;
    }

    // Splits the bounded header into lines without their line ends and gathers the raw values.
    RawFields CollectFields(std::string_view header)
    {
        RawFields fields;
        // Points at the value that continuation lines extend, or is null when they belong to a
        // field that is not kept. The slots sit in a fixed array, so the pointer stays valid while
        // other slots are filled.
        std::string* current = nullptr;
        for (size_t at = 0; at < header.size();) {
            const size_t lineFeed = header.find('\n', at);
            const size_t next = lineFeed == std::string_view::npos ? header.size() : lineFeed + 1;
            std::string_view line = header.substr(at, next - at);
            at = next;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.remove_suffix(1);
            if (line.empty())
                break;
            if (IsBlank(line.front())) {
                // Only the line end was removed, so the leading blank stays and separates the
                // joined parts: "Subject: a" followed by " b" gives " a b".
                if (current)
                    current->append(line);
                continue;
            }
            current = nullptr;
            // An mbox separator line has no field syntax and would otherwise end the header at the
            // break below.
            if (line.starts_with("From "))
                continue;
            const std::optional<std::string_view> name = FieldName(line);
            if (!name)
                break;
            const FieldId id = Identify(*name);
            std::optional<std::string>& slot = fields.values[static_cast<int>(id)];
            // A repeated field leaves current null, so its continuation lines are dropped too and
            // cannot be glued to the first value.
            if (id != FieldId::kOther && !slot)
                current = &slot.emplace(line.substr(name->size() + 1));
        }
        return fields;
    }

} // namespace

std::optional<size_t> HeaderBlockLength(std::span<const unsigned char> message)
{
    const std::string_view text(
        reinterpret_cast<const char*>(message.data()), std::min(message.size(), kMaxHeaderBytes));
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            if (lineStart)
                return i + 1;
            lineStart = true;
        } else if (!(text[i] == '\r' && lineStart && i + 1 < text.size() && text[i + 1] == '\n')) {
            lineStart = false;
        }
    }
    return std::nullopt;
}

HeaderFields ReadHeaderFields(std::span<const unsigned char> message)
{
    const std::string_view header(
        reinterpret_cast<const char*>(message.data()), std::min(message.size(), kMaxHeaderBytes));
    const RawFields raw = CollectFields(header);
    const auto text = [&raw](FieldId id) {
        const std::optional<std::string>& value = raw.values[static_cast<int>(id)];
        return value ? std::string(Trim(RawHeaderTextToUtf8(*value))) : std::string();
    };
    HeaderFields fields;
    if (raw.values[static_cast<int>(FieldId::kDate)])
        fields.date = ParseMailDate(text(FieldId::kDate));
    // Trimmed again because decoding can uncover blanks that were hidden inside an encoded word.
    fields.from = std::string(Trim(DecodeEncodedWords(text(FieldId::kFrom))));
    fields.subject = std::string(Trim(DecodeEncodedWords(text(FieldId::kSubject))));
    fields.messageId = text(FieldId::kMessageId);
    return fields;
}

} // namespace vantrel
