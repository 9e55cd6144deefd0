// Reads the Vantrel viewer of another process, as a test sees it from outside: its title, the
// status bar's count, the list's rows (through memory lent in the viewer's process, as a
// list view hands its text only into its own process), the search and the preview. One
// "name=value" line each, UTF-8, line ends in values as "\n". Exit 1 when no viewer is open.
#include "viewer_win32/viewer_ids.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <windows.h>

#include <commctrl.h>

namespace {

std::string Utf8(const wchar_t* text)
{
    std::string utf8(
        static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(utf8.empty() ? 0 : utf8.size() - 1);
    std::string flat;
    for (char c : utf8) {
        if (c == '\n') {
            flat += "\\n";
        } else if (c != '\r') {
            flat += c;
        }
    }
    return flat;
}

HWND Control(HWND window, int id)
{
    struct Found {
        int id;
        HWND control;
    } found { id, nullptr };
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            auto* wanted = reinterpret_cast<Found*>(data);
            if (GetDlgCtrlID(child) != wanted->id) {
                return TRUE;
            }
            wanted->control = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.control;
}

// WM_GETTEXT itself: GetWindowText does not read the controls of another process.
std::string TextOf(HWND control)
{
    static wchar_t text[65536];
    text[0] = L'\0';
    DWORD_PTR copied = 0;
    if (control == nullptr
        || SendMessageTimeoutW(
               control, WM_GETTEXT, 65536, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied)
            == 0) {
        return "?";
    }
    return Utf8(text);
}

// The cells of the first `rows` rows of a list view in another process.
void PutRows(HWND list, const char* name, int rows, int columns)
{
    DWORD process = 0;
    GetWindowThreadProcessId(list, &process);
    HANDLE viewer = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process);
    const SIZE_T textChars = 1024;
    void* lent = viewer != nullptr
        ? VirtualAllocEx(viewer, nullptr, sizeof(LVITEMW) + 2 * textChars, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)
        : nullptr;
    for (int row = 0; lent != nullptr && row < rows; ++row) {
        std::string line;
        for (int column = 0; column < columns; ++column) {
            LVITEMW item {};
            item.iSubItem = column;
            item.cchTextMax = static_cast<int>(textChars);
            item.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(lent) + sizeof item);
            wchar_t text[textChars] = {};
            WriteProcessMemory(viewer, lent, &item, sizeof item, nullptr);
            WriteProcessMemory(viewer, item.pszText, text, sizeof(wchar_t), nullptr);
            DWORD_PTR copied = 0;
            SendMessageTimeoutW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(lent),
                SMTO_ABORTIFHUNG, 5000, &copied);
            ReadProcessMemory(viewer, item.pszText, text, sizeof text - sizeof(wchar_t), nullptr);
            line += (column == 0 ? "" : " | ") + Utf8(text);
        }
        std::printf("%s.%d=%s\n", name, row, line.c_str());
    }
    if (lent != nullptr) {
        VirtualFreeEx(viewer, lent, 0, MEM_RELEASE);
    }
    if (viewer != nullptr) {
        CloseHandle(viewer);
    }
}

int Count(HWND list)
{
    return list == nullptr ? -1 : static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

void Put(const char* name, const std::string& value)
{
    std::printf("%s=%s\n", name, value.c_str());
}

std::string BoxText(const RECT& box)
{
    return std::to_string(box.left) + "," + std::to_string(box.top) + "," + std::to_string(box.right - box.left) + ","
        + std::to_string(box.bottom - box.top);
}

// The window's place with its frame, and the work area of its monitor: "left,top,width,height".
void PutPlace(HWND window)
{
    RECT frame {};
    GetWindowRect(window, &frame);
    MONITORINFO monitor {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    Put("window", BoxText(frame));
    Put("workarea", BoxText(monitor.rcWork));
}

// Where a test clicks a column's header: the list's top left on the screen and the widths.
void PutListPlace(HWND list)
{
    POINT corner { 0, 0 };
    ClientToScreen(list, &corner);
    std::string widths;
    for (int i = 0; i < 5; ++i) {
        widths += (i == 0 ? "" : ",") + std::to_string(SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0));
    }
    RECT size {};
    GetWindowRect(list, &size);
    Put("list.at", std::to_string(corner.x) + "," + std::to_string(corner.y));
    Put("list.height", std::to_string(size.bottom - size.top));
    Put("columns", widths);
}

} // namespace

// With an argument, reads the window of an attached message instead.
int main(int argc, char**)
{
    HWND window = FindWindowW(argc > 1 ? L"VantrelMessageWindow" : L"VantrelViewer", nullptr);
    if (window == nullptr) {
        std::puts("no window");
        return 1;
    }
    HWND list = Control(window, VIEWER_LIST_ID);
    HWND attachments = Control(window, VIEWER_ATTACHMENTS_ID);
    Put("title", TextOf(window));
    Put("count", TextOf(Control(window, VIEWER_STATUS_ID)));
    Put("rows", std::to_string(Count(list)));
    PutRows(list, "row", std::min(Count(list), 12), 5);
    Put("search", TextOf(Control(window, VIEWER_SEARCH_ID)));
    Put("mailboxes", IsWindowVisible(Control(window, VIEWER_MAILBOXES_ID)) ? "shown" : "hidden");
    Put("heading", TextOf(Control(window, VIEWER_HEADING_ID)));
    Put("note", TextOf(Control(window, VIEWER_NOTE_ID)));
    Put("body", TextOf(Control(window, VIEWER_BODY_ID)));
    HWND source = Control(window, VIEWER_SOURCE_ID);
    Put("page", IsWindowVisible(source) ? "source" : "message");
    Put("source", TextOf(source));
    Put("source.page", TextOf(Control(window, VIEWER_SOURCE_PAGE_ID)));
    Put("attachments", std::to_string(Count(attachments)));
    PutRows(attachments, "attachment", std::min(Count(attachments), 4), 3);
    GUITHREADINFO thread {};
    thread.cbSize = sizeof thread;
    const bool known = GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) != 0;
    Put("focus", known && thread.hwndFocus != nullptr ? std::to_string(GetDlgCtrlID(thread.hwndFocus)) : "none");
    if (list != nullptr) {
        PutListPlace(list);
    }
    PutPlace(window);
    return 0;
}
