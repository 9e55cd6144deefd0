/*
 * Turns a message's header into the texts and sort keys of its list row, and a row into what each
 * cell shows, speaks and gives as a tooltip. FillHeading does the first part once for each message
 * read, so that drawing and sorting work from stored strings without parsing again. The cell
 * functions just read the row, and use its read and headed flags to tell an unread message from
 * one without a header or subject.
 */
#include "viewer/message_cells.h"

#include "viewer/viewer_texts.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vantrel {
namespace {

    constexpr const char* kIncompleteTip = "incomplete: the rest of this message was not found in the mailbox";
    constexpr const char* kHeaderlessText = "(no header: the start of this message was not found in the mailbox)";
    constexpr const char* kPaperclip = "\xF0\x9F\x93\x8E";

    // Cuts the characters in `drop` from both ends and leaves those inside alone. The result is a
    // view into `text`, which must outlive it; a text of nothing else gives an empty view.
    std::string_view Trimmed(std::string_view text, std::string_view drop = " \t\"'")
    {
        const size_t first = text.find_first_not_of(drop);
        if (first == std::string_view::npos) {
            return {};
        }
        return text.substr(first, text.find_last_not_of(drop) + 1 - first);
    }

    bool IsHeaderField(std::string_view name)
    {
        static constexpr std::array<std::string_view, 12> kFields = { "from", "to", "cc", "subject", "date",
            "message-id", "received", "return-path", "mime-version", "content-type", "reply-to", "sender" };
        std::string lower(name);
        // The names in kFields are lower case, so the name is lowered before it is compared. The
        // lambda takes unsigned char because tolower is undefined for negative values.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        return std::find(kFields.begin(), kFields.end(), lower) != kFields.end();
    }

    // A message's type that holds attachments as a mail program counts them.
    bool HoldsAttachments(const MimePart& root)
    {
        // Goes by the outermost type alone: multipart/mixed and application/pdf count, while
        // multipart/alternative and text/html do not.
        if (root.type.starts_with("multipart/")) {
            return root.type != "multipart/alternative" && root.type != "multipart/related";
        }
        return !root.type.starts_with("text/");
    }

    // Leaves out one "Re:", "Fw:" or "Fwd:" (also "Re[2]:") in front; false when there is none.
    bool DropPrefix(std::string_view* text)
    {
        for (std::string_view prefix : { "re", "fwd", "fw" }) {
            if (!text->starts_with(prefix)) {
                continue;
            }
            size_t at = prefix.size();
            if (at < text->size() && (*text)[at] == '[') {
                // In "re[2]: lunch" the bracket closes at 4, so `at` becomes 5, where the colon
                // stands, and "lunch" is left. A bracket that never closes puts `at` at the end,
                // and nothing is dropped.
                at = text->find(']', at);
                at = at == std::string_view::npos ? text->size() : at + 1;
            }
            // The colon is what makes it a prefix: "report" also starts with "re" but is left
            // whole.
            if (at < text->size() && (*text)[at] == ':') {
                *text = Trimmed(text->substr(at + 1));
                return true;
            }
        }
        return false;
    }

} // namespace

std::string ColumnHeading(Column column)
{
    // Indexed by the value of Column, so the order here must match the enum's.
    static constexpr const char* kHeadings[kColumnCount]
        = { "Date", "From", "Subject", "Size", "Incomplete", kPaperclip };
    return kHeadings[static_cast<size_t>(column)];
}

std::string ColumnName(Column column)
{
    return column == Column::Attachments ? "Attachments" : ColumnHeading(column);
}

std::string CellText(const MessageRow& row, Column column)
{
    switch (column) {
    case Column::Date:
        return LocalDateText(row.date);
    case Column::From:
        return row.fromName;
    case Column::Subject:
        // A row not read yet falls through to its empty subject, so neither of the two notices
        // shows before the message has been read.
        if (row.read && !row.headed) {
            return kHeaderlessText;
        }
        return row.read && row.subject.empty() ? "(no subject)" : row.subject;
    case Column::Size:
        return row.read ? SizeText(row.size) : std::string();
    case Column::Incomplete:
        return row.incomplete ? "incomplete" : "";
    case Column::Attachments:
        return row.attachments ? kPaperclip : "";
    }
    return {};
}

std::string CellSpoken(const MessageRow& row, Column column)
{
    if (column == Column::Attachments) {
        return row.attachments ? "has attachments" : "";
    }
    return CellText(row, column);
}

std::string CellTip(const MessageRow& row, Column column)
{
    switch (column) {
    case Column::From:
        return row.from;
    case Column::Incomplete:
        return row.incomplete ? kIncompleteTip : "";
    case Column::Attachments:
        return row.attachments ? "has attachments" : "";
    case Column::Subject:
        return row.read && !row.headed ? kHeaderlessText : "";
    default:
        return {};
    }
}

std::string SenderName(std::string_view from)
{
    // Searches for the last '<', so one inside the display name does no harm. "Ann Lee" <ann>
    // gives Ann Lee, and a bare <ann> gives ann.
    const size_t open = from.rfind('<');
    if (open != std::string_view::npos && from.find('>', open) != std::string_view::npos) {
        std::string_view name = Trimmed(from.substr(0, open));
        return std::string(name.empty() ? Trimmed(from.substr(open + 1, from.find('>', open) - open - 1)) : name);
    }
    // The other form puts the name in a comment: ann (Ann Lee) gives Ann Lee. An empty comment
    // falls back to what stands before it.
    const size_t comment = from.find('(');
    if (comment != std::string_view::npos && from.find(')', comment) != std::string_view::npos) {
        std::string_view name = Trimmed(from.substr(comment + 1, from.find(')', comment) - comment - 1));
        if (!name.empty()) {
            return std::string(name);
        }
        return std::string(Trimmed(from.substr(0, comment)));
    }
    return std::string(Trimmed(from));
}

std::string SortKey(std::string_view text, bool subject)
{
    // Folding comes first because DropPrefix compares with lower-case prefixes. `key` is a view
    // into `folded`, hence the copy on return.
    const std::string folded = FoldForSearch(text);
    std::string_view key = Trimmed(folded);
    // Each pass takes one prefix off, so "re: fwd: lunch" and "lunch" get the same key and sort
    // together.
    while (subject && DropPrefix(&key)) { }
    return std::string(key);
}

void FillHeading(MessageRow& row, const MimePart& root, std::span<const unsigned char> header)
{
    const MessageHeading heading = ReadHeading(root, header);
    row.date = heading.date;
    row.from = FieldText(heading.from);
    row.to = FieldText(heading.to);
    row.cc = FieldText(heading.cc);
    row.subject = FieldText(heading.subject);
    // The order matters from here on: the name is taken from row.from, and the sender's key from
    // that name.
    row.fromName = SenderName(row.from);
    row.fromKey = SortKey(row.fromName, false);
    row.subjectKey = SortKey(row.subject, true);
    // One well-known field is enough. Other names do not count, since body text may also hold a
    // word followed by a colon.
    row.headed = std::any_of(
        root.fields.begin(), root.fields.end(), [](const MimeField& field) { return IsHeaderField(field.name); });
    row.attachments = HoldsAttachments(root);
}

} // namespace vantrel
