/*
 * Builds the tree of a message's parts in a single recursive descent. For each part the header
 * fields are read first, then the type, encoding and boundary are taken from them, and these
 * decide whether the body is split into children, read as an embedded message or left alone.
 * Bodies are not copied or decoded: parts refer to them by byte offsets into the whole message, so
 * the tree is useful only together with the same bytes. Malformed input gives a part with defaults
 * or a flag set, not an error.
 */
#include "mail/ascii_text.h"
#include "mail/mime_message.h"
#include "mail/mime_params.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

    // Hostile headers of millions of tiny fields would cost far more memory than their bytes.
    constexpr size_t kMaxFieldsPerPart = 500;

    struct Line {
        std::string_view text; // without its line end
        size_t begin = 0;
        size_t next = 0; // where the following line begins
    };

    // The line of `message` that starts at `at`, within `end`.
    Line LineAt(std::string_view message, size_t at, size_t end)
    {
        // The '\n' is searched for only up to `end`, so a line never runs past its part. Without
        // one, the rest is the line and `next` is `end`, which stops the callers' loops.
        const void* found = std::memchr(message.data() + at, '\n', end - at);
        const size_t lineFeed = found ? static_cast<size_t>(static_cast<const char*>(found) - message.data()) : end;
        size_t textEnd = lineFeed;
        // A "\r" is dropped only before a '\n'; by itself it is text.
        if (found && textEnd > at && message[textEnd - 1] == '\r')
            --textEnd;
        return { message.substr(at, textEnd - at), at, found ? lineFeed + 1 : end };
    }

    bool IsBlank(char c)
    {
        return c == ' ' || c == '\t';
    }

    // The name of the field that `line` starts, as Python's and most readers take it.
    bool FieldName(std::string_view line, std::string_view* name)
    {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return false;
        *name = line.substr(0, colon);
        // Printable ASCII without spaces. Bytes from 0x80 up fail whether char is signed or not.
        // "Subject :" fails for its space and so ends the header.
        return std::ranges::all_of(*name, [](char c) { return c > ' ' && c < 0x7F; });
    }

    // The first of repeated fields counts. The pointer goes into part.fields and holds while no
    // field is added.
    const std::string* FirstField(const MimePart& part, std::string_view name)
    {
        for (const MimeField& field : part.fields) {
            if (EqualsIgnoringCase(field.name, name))
                return &field.value;
        }
        return nullptr;
    }

    // Reads the header fields from `begin`; returns where the body begins. A line that is neither
    // a field nor a continuation ends the header and starts the body.
    size_t ReadFields(std::string_view message, size_t begin, size_t end, MimePart& part)
    {
        // The field that continuation lines belong to, or null when they are to be dropped. Set
        // anew at every emplace_back, so it does not outlive a reallocation of the vector.
        MimeField* current = nullptr;
        for (size_t at = begin; at < end;) {
            const Line line = LineAt(message, at, end);
            if (line.text.empty())
                return line.next;
            std::string_view name;
            // The leading blank is kept: "Subject: a" followed by " b" gives "a b". A line of
            // blanks alone lands here as well and does not end the header.
            if (IsBlank(line.text.front())) {
                if (current)
                    current->value.append(line.text);
            } else if (line.text.starts_with("From ")) {
                // An mbox separator line is passed over, wherever in the header it stands.
                current = nullptr;
            } else if (!FieldName(line.text, &name)) {
                // Returns the start of this line, not the next, so that the line is kept as body
                // text.
                return at;
            } else if (part.fields.size() < kMaxFieldsPerPart) {
                const std::string_view value = line.text.substr(name.size() + 1);
                current = &part.fields.emplace_back(MimeField { std::string(name),
                    std::string(value.substr(std::min(value.find_first_not_of(" \t"), value.size()))) });
            } else {
                // Past the limit the fields are dropped but still walked through, as the body's
                // start has to be found.
                current = nullptr;
            }
            at = line.next;
        }
        return end;
    }

    // Exactly one slash with text on both sides, and no blanks or quotes: "text" and "a/b/c" both
    // fail.
    bool ValidType(std::string_view type)
    {
        const size_t slash = type.find('/');
        return slash != std::string_view::npos && slash > 0 && slash + 1 < type.size()
            && type.find_first_of(" \t/\"", slash + 1) == std::string_view::npos
            && type.find_first_of(" \t\"") == std::string_view::npos;
    }

    // Fills in what the part's fields say about its content.
    void ReadContentFields(MimePart& part, bool inDigest)
    {
        part.type = inDigest ? "message/rfc822" : "text/plain";
        if (const std::string* value = FirstField(part, "content-type")) {
            ParameterizedValue contentType = ParseParameterized(*value);
            // An unusable type leaves the default, yet the parameters are kept, so a name given
            // there still counts.
            if (ValidType(contentType.token))
                part.type = std::move(contentType.token);
            part.params = std::move(contentType.params);
        }
        if (const std::string* value = FirstField(part, "content-disposition")) {
            ParameterizedValue disposition = ParseParameterized(*value);
            if (disposition.token == "inline" || disposition.token == "attachment")
                part.disposition = disposition.token;
            // Read whatever the disposition is; an unknown one leaves part.disposition empty but
            // still gives a file name.
            for (const auto& [name, text] : disposition.params) {
                if (name == "filename")
                    part.fileName = text;
            }
        }
        // The name in Content-Type is the fallback. It needs part.params, so Content-Type has to
        // be read before this.
        if (part.fileName.empty())
            part.fileName = part.Param("name");
        if (const std::string* value = FirstField(part, "content-transfer-encoding"))
            part.transferEncoding = LowerCase(Trim(*value));
        if (const std::string* value = FirstField(part, "content-id")) {
            std::string_view id = Trim(*value);
            if (id.starts_with('<') && id.ends_with('>') && id.size() >= 2)
                id = Trim(id.substr(1, id.size() - 2));
            part.contentId = std::string(id);
        }
    }

    // Carries what the whole descent shares: the message, the limits and the count of parts read
    // so far. One reader serves one message, as the count is never reset.
    class PartReader {
    public:
        PartReader(std::string_view message, MimeLimits limits)
            : message_(message)
            , limits_(limits)
        {
        }

        // Reads the part in [begin, end) and everything below it. `inDigest` changes the default
        // type, `depth` is 0 for the root, and `endsCut` says that `end` is where the data ran out
        // rather than a delimiter.
        MimePart Read(size_t begin, size_t end, bool inDigest, size_t depth, bool endsCut)
        {
            ++parts_;
            MimePart part;
            part.headerBegin = begin;
            part.bodyBegin = ReadFields(message_, begin, end, part);
            part.bodyEnd = end;
            part.cut = endsCut;
            ReadContentFields(part, inDigest);
            const bool multipart = part.type.starts_with("multipart/");
            // An embedded message under base64 or the like stays a leaf: its children would need
            // offsets into the message's bytes, which hold only the encoded form.
            const bool embedded = part.type == "message/rfc822" && IsPlainEncoding(part.transferEncoding);
            // With maxDepth 20 a container at depth 20 is kept unopened. Each level scans its
            // bytes again, so this bounds the time as well as the recursion. The count is checked
            // here for embedded messages; for multiparts AddChild does it.
            if ((multipart || embedded) && (depth >= limits_.maxDepth || (embedded && parts_ >= limits_.maxParts))) {
                part.limited = true;
                return part;
            }
            if (multipart)
                SplitMultipart(part, depth);
            else if (embedded)
                part.children.push_back(Read(part.bodyBegin, part.bodyEnd, false, depth + 1, endsCut));
            return part;
        }

    private:
        static bool IsPlainEncoding(std::string_view encoding)
        {
            return encoding.empty() || encoding == "7bit" || encoding == "8bit" || encoding == "binary";
        }

        // 0 when `line` is no delimiter of `boundary`, 1 for a delimiter, 2 for the closing one.
        static int DelimiterKind(std::string_view line, std::string_view boundary)
        {
            // The length is checked first so that the substr calls stay within the line.
            if (line.size() < boundary.size() + 2 || !line.starts_with("--")
                || line.substr(2, boundary.size()) != boundary)
                return 0;
            std::string_view rest = line.substr(boundary.size() + 2);
            const bool closing = rest.starts_with("--");
            if (closing)
                rest.remove_prefix(2);
            // Other text after the boundary means another boundary that begins alike: for "ab" the
            // line "--abc" is no delimiter, while "--ab" and "--ab--" followed by blanks are.
            if (!std::ranges::all_of(rest, IsBlank))
                return 0;
            return closing ? 2 : 1;
        }

        // Where the content before the delimiter line at `lineBegin` ends: its line end belongs to the delimiter.
        size_t ContentEnd(size_t contentBegin, size_t lineBegin) const
        {
            size_t end = lineBegin;
            // Never steps back before contentBegin: two delimiter lines in a row give an empty
            // part, and the first one's line end is left alone.
            if (end > contentBegin && message_[end - 1] == '\n')
                --end;
            if (end > contentBegin && message_[end - 1] == '\r')
                --end;
            return end;
        }

        // Walks the lines of the body and reads a child from each stretch between two delimiters.
        // An inner multipart without a closing boundary ends where its own range does, so it can't
        // take in the parts that follow it in the outer one.
        void SplitMultipart(MimePart& part, size_t depth)
        {
            const std::string boundary = part.Param("boundary");
            const bool digest = part.type == "multipart/digest";
            // npos until the first delimiter, so the text before it becomes no part.
            size_t contentBegin = std::string::npos;
            if (boundary.empty()) {
                part.cut = true;
                return;
            }
            for (size_t at = part.bodyBegin; at < part.bodyEnd;) {
                const Line line = LineAt(message_, at, part.bodyEnd);
                at = line.next;
                const int kind = line.text.starts_with("--") ? DelimiterKind(line.text, boundary) : 0;
                if (kind == 0)
                    continue;
                // The delimiter that ends one part also starts the next. A refused child ends the
                // walk, since later ones would be refused too.
                if (contentBegin != std::string::npos
                    && !AddChild(part, contentBegin, ContentEnd(contentBegin, line.begin), digest, depth, false))
                    return;
                // Text after the closing delimiter is ignored.
                if (kind == 2)
                    return;
                contentBegin = line.next;
            }
            // The body ended without a closing delimiter; what was open is kept as a last child,
            // itself marked as cut.
            part.cut = true;
            if (contentBegin != std::string::npos)
                AddChild(part, contentBegin, part.bodyEnd, digest, depth, true);
        }

        bool AddChild(MimePart& part, size_t begin, size_t end, bool digest, size_t depth, bool endsCut)
        {
            // parts_ counts the whole tree, root included, so with maxParts 3 a flat multipart
            // keeps two children. The flag goes on the parent, whose contents are incomplete.
            if (parts_ >= limits_.maxParts) {
                part.limited = true;
                return false;
            }
            part.children.push_back(Read(begin, end, digest, depth + 1, endsCut));
            return true;
        }

        std::string_view message_;
        MimeLimits limits_;
        size_t parts_ = 0;
    };

} // namespace

// The first match wins. An absent parameter and an empty one look the same to the caller, so
// boundary="" counts as no boundary.
std::string MimePart::Param(std::string_view name) const
{
    for (const auto& [key, value] : params) {
        if (EqualsIgnoringCase(key, name))
            return value;
    }
    return {};
}

// The root is read even when maxParts is 0. An empty message gives an empty text/plain part.
MimePart ParseMime(std::span<const unsigned char> message, MimeLimits limits)
{
    const std::string_view text(reinterpret_cast<const char*>(message.data()), message.size());
    return PartReader(text, limits).Read(0, text.size(), false, 0, false);
}

} // namespace vantrel
