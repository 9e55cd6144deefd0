#pragma once

#include "mail/mime_message.h"
#include "viewer/message_row.h"

#include <span>
#include <string>
#include <string_view>

namespace vantrel {

// What the list says of its rows, the same in every view: headings, cells and tooltips.

// The column's heading as the list shows it.
std::string ColumnHeading(Column column);
// The column's name in words, for a screen reader and the heading's tooltip.
std::string ColumnName(Column column);
std::string CellText(const MessageRow& row, Column column);
// What a screen reader says of the cell where its text alone is not enough; else CellText.
std::string CellSpoken(const MessageRow& row, Column column);
// The cell's tooltip; empty when it has none.
std::string CellTip(const MessageRow& row, Column column);

// The sender as the list names them: the display name, else the address.
std::string SenderName(std::string_view from);
// Text as the list sorts it: case and accents folded, quotes and "Re:", "Fw:" and "Fwd:" in front
// of a subject left out.
std::string SortKey(std::string_view text, bool subject);

// Fills in the row's list texts from its message's header, parsed as `root`.
void FillHeading(MessageRow& row, const MimePart& root, std::span<const unsigned char> header);

} // namespace vantrel
