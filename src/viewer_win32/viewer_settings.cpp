/*
 * Keeps the window placement, the column widths and two pane numbers in the current user's
 * registry. Load and Save share the value names and types, so a change to one needs the same
 * change in the other. Both pass a placement through FitToScreen, which leaves it as it is when
 * WorkArea cannot read the monitors. Neither reports a failure: if the key cannot be opened, Load
 * leaves the members alone and Save writes nothing.
 */
#include "viewer_win32/viewer_settings.h"

#include "viewer/window_fit.h"

namespace vantrel {
namespace {

    const wchar_t* const kKey = L"Software\\Vantrel\\Viewer";

    bool ReadBytes(HKEY key, const wchar_t* name, void* into, DWORD size)
    {
        DWORD type = 0;
        DWORD got = size;
        // The call puts the stored size in `got`, so a shorter value is refused as well as one too
        // long for `into`. The buffer may have been written even when the result is false.
        return RegQueryValueExW(key, name, nullptr, &type, static_cast<BYTE*>(into), &got) == ERROR_SUCCESS
            && type == REG_BINARY && got == size;
    }

    int ReadNumber(HKEY key, const wchar_t* name)
    {
        DWORD type = 0;
        DWORD value = 0;
        DWORD size = sizeof value;
        bool read = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS
            && type == REG_DWORD;
        // A missing value, another type or a failed read all give 0, which stands for the layout's
        // default.
        return read ? static_cast<int>(value) : 0;
    }

    // The work area of the monitor that `rect` is mostly on, in workspace coordinates (those of
    // a placement), which begin at the primary monitor's work area.
    bool WorkArea(const RECT& rect, ScreenBox* area)
    {
        MONITORINFO primary {};
        primary.cbSize = sizeof primary;
        MONITORINFO nearest {};
        nearest.cbSize = sizeof nearest;
        if (!GetMonitorInfoW(MonitorFromPoint(POINT { 0, 0 }, MONITOR_DEFAULTTOPRIMARY), &primary)
            || !GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &nearest)) {
            return false;
        }
        const RECT& work = nearest.rcWork;
        // With a 40-pixel taskbar along the top of the primary monitor, dy is 40, and a work area
        // beginning at screen y 40 begins at workspace y 0.
        const LONG dx = primary.rcWork.left - primary.rcMonitor.left;
        const LONG dy = primary.rcWork.top - primary.rcMonitor.top;
        *area = ScreenBox { work.left - dx, work.top - dy, work.right - work.left, work.bottom - work.top };
        return true;
    }

    void WriteNumber(HKEY key, const wchar_t* name, int value)
    {
        auto number = static_cast<DWORD>(value);
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }

    // Fits a placement's normal place into the work area of its monitor: an earlier version let
    // a long subject widen the window past the screen, and kept that.
    void FitToScreen(WINDOWPLACEMENT* placement)
    {
        RECT& normal = placement->rcNormalPosition;
        ScreenBox area;
        if (!WorkArea(normal, &area)) {
            return;
        }
        ScreenBox fitted = FitInto(
            ScreenBox { normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top }, area);
        normal = RECT { fitted.left, fitted.top, fitted.left + fitted.width, fitted.top + fitted.height };
    }

} // namespace

void ViewerSettings::Load()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    WINDOWPLACEMENT saved {};
    // Both the stored size and the structure's own length must match; otherwise the member stays
    // as it was.
    if (ReadBytes(key, L"Placement", &saved, sizeof saved) && saved.length == sizeof saved) {
        FitToScreen(&saved);
        placement = saved;
    }
    std::array<int, kColumnCount> widths {};
    if (ReadBytes(key, L"Columns", widths.data(), sizeof widths)) {
        for (size_t i = 0; i < widths.size(); ++i) {
            // Each width is judged alone: a stored 0 or 4000 leaves that column as it was while
            // the others are taken.
            if (widths[i] > 0 && widths[i] < 4000) {
                columns[i] = widths[i];
            }
        }
    }
    mailboxWidth = ReadNumber(key, L"MailboxWidth");
    listShare = ReadNumber(key, L"ListShare");
    RegCloseKey(key);
}

void ViewerSettings::Save() const
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    if (placement) {
        // Save is const, so a copy is fitted and the member keeps its own place.
        WINDOWPLACEMENT fitted = *placement;
        FitToScreen(&fitted);
        RegSetValueExW(key, L"Placement", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&fitted), sizeof fitted);
    }
    // The array is stored as one value, so after a change of kColumnCount ReadBytes refuses the
    // old one.
    RegSetValueExW(key, L"Columns", 0, REG_BINARY, reinterpret_cast<const BYTE*>(columns.data()), sizeof columns);
    WriteNumber(key, L"MailboxWidth", mailboxWidth);
    WriteNumber(key, L"ListShare", listShare);
    RegCloseKey(key);
}

} // namespace vantrel
