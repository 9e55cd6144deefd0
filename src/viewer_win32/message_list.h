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

    // Shows the model's rows again, keeping row `keep` (an id) chosen where it now stands.
    void Refresh(uint32_t keep);
    // Answers the list's LVN_GETDISPINFOW for the text of one cell.
    void FillCell(NMLVDISPINFOW* info);
    // A click on the header of `column`: sorts on it ascending, or the other way round.
    void SortOn(int column);

    // The id of the row with the focus; UINT32_MAX when there is none.
    uint32_t FocusedId() const;
    // The selected rows in the mailbox's order when more than one is, else every row as shown.
    std::vector<uint32_t> ChosenIds() const;

    // The columns' widths at 96 dots per inch, from the list shown at `dpi`.
    std::array<int, kColumnCount> Widths(UINT dpi) const;
    void SetWidths(const std::array<int, kColumnCount>& widths, UINT dpi);

private:
    void ShowSortArrow();

    ViewerModel& model_;
    HWND handle_ = nullptr;
};

} // namespace vantrel
