#pragma once

#include "viewer/message_row.h"

#include <array>
#include <optional>
#include <windows.h>

namespace vantrel {

// What the viewer remembers between runs, under HKEY_CURRENT_USER\Software\Vantrel\Viewer: the
// window's place and size, the list's column widths and where the panes' bars were.
class ViewerSettings {
public:
    // Reads what was saved; what is missing or malformed keeps its default.
    void Load();
    void Save() const;

    std::optional<WINDOWPLACEMENT> placement;
    std::array<int, kColumnCount> columns { 130, 200, 320, 70, 80, 28 }; // at 96 dots per inch
    int mailboxWidth = 0; // at 96 dots per inch; 0: the layout's default
    int listShare = 0; // thousandths; 0: the layout's default
};

} // namespace vantrel
