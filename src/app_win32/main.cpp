/*
 * Starts the program, runs its message loop and shows errors in a message box. wWinMain brings up
 * COM and the common controls before it makes the form, because building the form uses both, then
 * stays in the loop until WM_QUIT.
 */
#include "app_win32/error_display.h"
#include "app_win32/main_form.h"
#include "engine/wide_text_win32.h"
#include "front/program_mark.h"
#include "window/window_design.h"

#include <commctrl.h>
#include <exception>
#include <objbase.h>

namespace vantrel {

void ShowError(const std::string& message)
{
    HWND owner = MainForm != nullptr ? MainForm->Handle() : nullptr;
    MessageBoxW(owner, WideText(message).c_str(), WideText(design::kCaption).c_str(), MB_OK | MB_ICONERROR);
}

namespace {

    // The message loop, with the dialog keys: Enter presses Scan, Alt+S and Alt+X their button.
    void RunMessageLoop(HWND window)
    {
        MSG message;
        // WM_QUIT makes GetMessageW return 0 and an error makes it return -1; either ends the
        // loop.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            // IsDialogMessageW dispatches what it takes, so only the rest is dispatched here.
            if (!IsWindow(window) || !IsDialogMessageW(window, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }

} // namespace
} // namespace vantrel

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    vantrel::MarkProgramRunning("vantrel.exe");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls { sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&controls);
    try {
        // Declared inside the block so that its destructor, which releases a COM object, runs
        // before CoUninitialize.
        vantrel::TMainForm form;
        vantrel::MainForm = &form;
        if (form.Create(instance)) {
            form.Show(show);
            vantrel::RunMessageLoop(form.Handle());
        } else {
            vantrel::ShowError("The window cannot be created.");
        }
        vantrel::MainForm = nullptr;
    } catch (const std::exception& error) {
        vantrel::ShowError(error.what());
    }
    vantrel::MainForm = nullptr;
    CoUninitialize();
    return 0;
}
