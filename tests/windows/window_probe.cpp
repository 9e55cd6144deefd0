// Reads the Vantrel window of another process, as a test sees it from outside: its title,
// client size and the state of its controls, one "name=value" line each, UTF-8.
// Exit 1 when no such window is open.
#include "app_win32/control_ids.h"

#include <cstdio>
#include <string>
#include <windows.h>

namespace {

struct Found {
    int id;
    HWND control;
};

BOOL CALLBACK Match(HWND child, LPARAM found)
{
    auto* wanted = reinterpret_cast<Found*>(found);
    if (GetDlgCtrlID(child) == wanted->id) {
        wanted->control = child;
        return FALSE;
    }
    return TRUE;
}

HWND Control(HWND window, int id)
{
    Found found { id, nullptr };
    EnumChildWindows(window, Match, reinterpret_cast<LPARAM>(&found));
    return found.control;
}

// WM_GETTEXT itself: GetWindowText does not read the controls of another process.
std::string TextOf(HWND control)
{
    wchar_t text[4096] = {};
    DWORD_PTR copied = 0;
    if (control == nullptr
        || SendMessageTimeoutW(
               control, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied)
            == 0) {
        return "?";
    }
    char utf8[16384] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
}

void Put(const char* name, const std::string& value)
{
    std::printf("%s=%s\n", name, value.c_str());
}

} // namespace

int main()
{
    HWND window = FindWindowW(L"VantrelMainForm", nullptr);
    if (window == nullptr) {
        std::puts("no window");
        return 1;
    }
    RECT client {};
    GetClientRect(window, &client);
    Put("title", TextOf(window));
    Put("client", std::to_string(client.right) + "x" + std::to_string(client.bottom));
    Put("step", TextOf(Control(window, VANTREL_STEP_ID)));
    Put("time", TextOf(Control(window, VANTREL_TIME_ID)));
    Put("button", TextOf(Control(window, VANTREL_SCAN_BUTTON_ID)));
    Put("closed", IsWindowVisible(Control(window, VANTREL_CLOSED_ENVELOPE_ID)) ? "shown" : "hidden");
    Put("open", IsWindowVisible(Control(window, VANTREL_OPEN_ENVELOPE_ID)) ? "shown" : "hidden");
    HWND progress = Control(window, VANTREL_PROGRESS_ID);
    Put("progress", std::to_string(SendMessageW(progress, 0x0408 /* PBM_GETPOS */, 0, 0)));
    HWND focus = nullptr;
    GUITHREADINFO thread {};
    thread.cbSize = sizeof thread;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread)) {
        focus = thread.hwndFocus;
    }
    Put("focus", focus == Control(window, VANTREL_SCAN_BUTTON_ID) ? "scan" : "elsewhere");
    CURSORINFO cursor {};
    cursor.cbSize = sizeof cursor;
    Put("cursor", GetCursorInfo(&cursor) != 0 ? std::to_string(reinterpret_cast<uintptr_t>(cursor.hCursor)) : "?");
    return 0;
}
