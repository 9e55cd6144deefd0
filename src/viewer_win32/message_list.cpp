/*
 * Shows the model's messages in a list view that stores no rows of its own. Refresh tells the
 * control how many rows there are and which is current, and the control then asks for visible text
 * through FillCell. SortOn changes the order in the model and refreshes, so places in the list and
 * places in the model stay the same numbers. The control sends notices while Refresh changes the
 * selection, and refreshing_ lets the receiver tell these from the user's.
 */
#include "viewer_win32/message_list.h"

#include "app_win32/accessibility.h"
#include "engine/wide_text_win32.h"
#include "viewer/message_cells.h"
#include "viewer_win32/viewer_controls.h"

#include <algorithm>

namespace vantrel {
void MessageList::Create(HWND parent, int id)
{
    handle_ = MakeControl(
        parent, WC_LISTVIEWW, LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_TABSTOP | WS_BORDER, id);
    ListView_SetExtendedListViewStyle(handle_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_HEADERDRAGDROP);
    for (int i = 0; i < kColumnCount; ++i) {
        LVCOLUMNW column {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = static_cast<Column>(i) == Column::Size ? LVCFMT_RIGHT : LVCFMT_LEFT;
        column.cx = 100;
        std::wstring heading = WideText(ColumnHeading(static_cast<Column>(i)));
        // pszText is not const, so the heading needs a buffer of its own that lasts until the
        // column is inserted.
        column.pszText = heading.data();
        ListView_InsertColumn(handle_, i, &column);
    }
    AnnounceAs(handle_, "Messages");
    DescribeAs(handle_, "Date, From, Subject, Size, Incomplete for a message whose rest was not found, Attachments");
}

void MessageList::Refresh()
{
    refreshing_ = true;
    const auto count = static_cast<int>(model_.ShownCount());
    // Neither redraws nor scrolls by itself; the single InvalidateRect at the end draws the new
    // state.
    ListView_SetItemCountEx(handle_, count, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    const std::optional<size_t> place = model_.CurrentPlace();
    if (!place) {
        // Index -1 addresses every row at once.
        ListView_SetItemState(handle_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    } else if (static_cast<int>(*place) != FocusedPlace()) {
        // The old selection goes only when the current row has moved, so new rows coming in do not
        // undo a choice of several rows.
        ListView_SetItemState(handle_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        const UINT chosen = LVIS_FOCUSED | LVIS_SELECTED;
        ListView_SetItemState(handle_, static_cast<int>(*place), chosen, chosen);
        // The mark is where a selection with Shift starts; it would otherwise stay at the old row.
        ListView_SetSelectionMark(handle_, static_cast<int>(*place));
        ListView_EnsureVisible(handle_, static_cast<int>(*place), FALSE);
    }
    InvalidateRect(handle_, nullptr, FALSE);
    refreshing_ = false;
}

void MessageList::FillCell(NMLVDISPINFOW* info)
{
    LVITEMW& item = info->item;
    if ((item.mask & LVIF_TEXT) == 0 || item.pszText == nullptr || item.cchTextMax <= 0) {
        return;
    }
    // The buffer holds an empty text from here on, so a request for a row that is no longer shown
    // draws a blank cell.
    item.pszText[0] = L'\0';
    if (item.iItem < 0 || static_cast<size_t>(item.iItem) >= model_.ShownCount() || item.iSubItem < 0
        || item.iSubItem >= kColumnCount) {
        return;
    }
    const MessageRow& row = model_.Row(model_.ShownId(static_cast<size_t>(item.iItem)));
    const std::wstring text = WideText(CellText(row, static_cast<Column>(item.iSubItem)));
    // Cuts a long text to cchTextMax - 1 characters and always ends it with a null.
    lstrcpynW(item.pszText, text.c_str(), item.cchTextMax);
}

void MessageList::SortOn(int column)
{
    if (column < 0 || column >= kColumnCount) {
        return;
    }
    const auto chosen = static_cast<Column>(column);
    // A first click on a column sorts ascending, a second one descending; changing to another
    // column starts ascending again.
    model_.SortBy(chosen, model_.SortColumn() == chosen ? !model_.SortAscending() : true);
    ShowSortArrow();
    Refresh();
}

void MessageList::ShowSortArrow()
{
    HWND header = ListView_GetHeader(handle_);
    for (int i = 0; i < kColumnCount; ++i) {
        HDITEMW item {};
        item.mask = HDI_FORMAT;
        // The format is read first so that only the arrow bits change and the alignment stays.
        Header_GetItem(header, i, &item);
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (model_.SortColumn() == static_cast<Column>(i)) {
            item.fmt |= model_.SortAscending() ? HDF_SORTUP : HDF_SORTDOWN;
        }
        Header_SetItem(header, i, &item);
    }
}

int MessageList::FocusedPlace() const
{
    const int focused = ListView_GetNextItem(handle_, -1, LVNI_FOCUSED);
    return focused >= 0 && static_cast<size_t>(focused) < model_.ShownCount() ? focused : -1;
}

std::vector<uint32_t> MessageList::ChosenIds() const
{
    std::vector<size_t> selected;
    for (int i = ListView_GetNextItem(handle_, -1, LVNI_SELECTED); i >= 0;
         i = ListView_GetNextItem(handle_, i, LVNI_SELECTED)) {
        selected.push_back(static_cast<size_t>(i));
    }
    return model_.ChosenIds(selected);
}

std::array<int, kColumnCount> MessageList::Widths(UINT dpi) const
{
    std::array<int, kColumnCount> widths {};
    for (int i = 0; i < kColumnCount; ++i) {
        // A column of 150 pixels at 144 dpi is returned as 100, and SetWidths scales it for the
        // dpi in use then.
        widths[static_cast<size_t>(i)] = MulDiv(ListView_GetColumnWidth(handle_, i), 96, static_cast<int>(dpi));
    }
    return widths;
}

void MessageList::SetWidths(const std::array<int, kColumnCount>& widths, UINT dpi)
{
    for (int i = 0; i < kColumnCount; ++i) {
        ListView_SetColumnWidth(handle_, i, Scaled(widths[static_cast<size_t>(i)], dpi));
    }
}

} // namespace vantrel
