#include "engine/wide_text_win32.h"
#include "front/program_mark.h"
#include "viewer/viewer_texts.h"
#include "viewer_win32/viewer_frame.h"
#include "viewer_win32/viewer_ids.h"

#include <commctrl.h>
#include <exception>
#include <objbase.h>
#include <shellapi.h>

namespace {

// The help with the line ends of a Windows console.
std::string HelpText()
{
    std::string text;
    for (const char* c = vantrel::kViewerHelp; *c != '\0'; ++c) {
        if (*c == '\n') {
            text += '\r';
        }
        text += *c;
    }
    return text;
}

// What the command line asks for: a text to print and an exit code, or the window on a path.
struct Request {
    bool window = true;
    int code = 0;
    std::string text;
    std::string path;
};

Request ReadCommandLine()
{
    Request request;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; words != nullptr && i < count; ++i) {
        const std::wstring word = words[i];
        if (word == L"--version" || word == L"--help" || word == L"-h") {
            request = { false, 0,
                word == L"--version" ? std::string("vantrel-view ") + VANTREL_VERSION + "\r\n" : HelpText(), {} };
            break;
        }
        if (word.size() > 1 && word[0] == L'-' && word != L"--" && request.path.empty()) {
            request = { false, 2, "vantrel-view: unknown option " + vantrel::Utf8Text(word) + "\r\n" + HelpText(), {} };
            break;
        }
        if (word != L"--") {
            request.path = vantrel::Utf8Text(word);
        }
    }
    LocalFree(words);
    return request;
}

// A window program has no console of its own: the text goes where its output was sent, else to
// the console of the program that started it.
void Print(const std::string& text)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    bool attached = false;
    if (out == nullptr || out == INVALID_HANDLE_VALUE || GetFileType(out) == FILE_TYPE_UNKNOWN) {
        attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
        out = attached ? CreateFileW(
                  L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr)
                       : INVALID_HANDLE_VALUE;
    }
    DWORD written = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE) {
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    if (attached) {
        if (out != INVALID_HANDLE_VALUE) {
            CloseHandle(out);
        }
        FreeConsole();
    }
}

// The message loop: the menu's keys for the viewer, and the dialog keys (Tab, Enter, Escape)
// for every window of the program.
void RunMessageLoop(HWND frame, HACCEL keys)
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        if (root == frame && TranslateAcceleratorW(frame, keys, &message)) {
            continue;
        }
        if (root != nullptr && IsDialogMessageW(root, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

int RunWindow(HINSTANCE instance, const std::string& path, int show)
{
    vantrel::ViewerFrame frame;
    if (!frame.Create(instance)) {
        MessageBoxW(nullptr, L"The window cannot be created.", L"Vantrel Viewer", MB_OK | MB_ICONERROR);
        return 1;
    }
    frame.Show(show);
    if (!path.empty()) {
        frame.OpenPath(path);
    }
    RunMessageLoop(frame.Handle(), LoadAcceleratorsW(instance, MAKEINTRESOURCEW(VIEWER_ACCELERATORS)));
    return 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    const Request request = ReadCommandLine();
    if (!request.window) {
        Print(request.text);
        return request.code;
    }
    vantrel::MarkProgramRunning("vantrel-view.exe");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls { sizeof controls,
        ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&controls);
    int code = 1;
    try {
        code = RunWindow(instance, request.path, show);
    } catch (const std::exception& error) {
        MessageBoxW(nullptr, vantrel::WideText(error.what()).c_str(), L"Vantrel Viewer", MB_OK | MB_ICONERROR);
    }
    CoUninitialize();
    return code;
}
