#include "viewer/message_cells.h"

#include "viewer/viewer_texts.h"

namespace vantrel {

std::string ColumnHeading(Column column)
{
    static constexpr const char* kHeadings[kColumnCount] = { "Date", "From", "Subject", "Size", "!", "" };
    return kHeadings[static_cast<size_t>(column)];
}

std::string ColumnName(Column column)
{
    static constexpr const char* kNames[kColumnCount] = { "Date", "From", "Subject", "Size", "Incomplete", "" };
    return kNames[static_cast<size_t>(column)];
}

std::string CellText(const MessageRow& row, Column column)
{
    switch (column) {
    case Column::Date:
        return LocalDateText(row.date);
    case Column::From:
        return row.from;
    case Column::Subject:
        return row.subject;
    case Column::Size:
        return row.read ? SizeText(row.size) : std::string();
    case Column::Incomplete:
        return row.incomplete ? "!" : "";
    case Column::Attachments:
        return "";
    }
    return {};
}

std::string CellSpoken(const MessageRow& row, Column column)
{
    if (column == Column::Incomplete) {
        return row.incomplete ? "incomplete" : "complete";
    }
    return CellText(row, column);
}

std::string CellTip(const MessageRow& row, Column /*column*/)
{
    return row.incomplete ? "Incomplete: its chain breaks off in the mailbox" : "";
}

std::string SenderName(std::string_view from)
{
    return std::string(from);
}

std::string SortKey(std::string_view text, bool /*subject*/)
{
    return std::string(text);
}

void FillHeading(MessageRow& row, const MimePart& root, std::span<const unsigned char> header)
{
    const MessageHeading heading = ReadHeading(root, header);
    row.date = heading.date;
    row.from = FieldText(heading.from);
    row.to = FieldText(heading.to);
    row.cc = FieldText(heading.cc);
    row.subject = FieldText(heading.subject);
    row.fromName = row.from;
    row.fromKey = row.from;
    row.subjectKey = row.subject;
}

} // namespace vantrel
