#pragma once

#include "viewer/viewer_model.h"

#include <array>
#include <string>
#include <vector>
#include <windows.h>

#include <commctrl.h>

namespace vantrel {

// The list of messages: a virtual report list view that asks the model for each cell it
// draws, so that a mailbox of any size lists at once. Its header sorts the model.
class MessageList {
public:
    explicit MessageList(ViewerModel& model)
        : model_(model)
    {
    }

    void Create(HWND parent, int id);
    HWND Handle() const { return handle_; }

    // Shows the model's rows again, with the model's current row chosen and in view when it
    // has moved; no row chosen when there is none.
    void Refresh();
    // True while Refresh sets the chosen row: the list's notices then come from the model.
    bool Refreshing() const { return refreshing_; }
    // Answers the list's LVN_GETDISPINFOW for the text of one cell.
    void FillCell(NMLVDISPINFOW* info);
    // A click on the header of `column`: sorts on it ascending, or the other way round.
    void SortOn(int column);

    // The place of the row with the focus; -1 when there is none.
    int FocusedPlace() const;
    // The selected rows in the mailbox's order, else the current row (ViewerModel::ChosenIds).
    std::vector<uint32_t> ChosenIds() const;

    // The columns' widths at 96 dots per inch, from the list shown at `dpi`.
    std::array<int, kColumnCount> Widths(UINT dpi) const;
    void SetWidths(const std::array<int, kColumnCount>& widths, UINT dpi);

private:
    void ShowSortArrow();

    ViewerModel& model_;
    HWND handle_ = nullptr;
    bool refreshing_ = false;
};

} // namespace vantrel
