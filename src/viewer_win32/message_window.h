#pragma once

#include "viewer/previewed_message.h"
#include "viewer_win32/preview_panel.h"

#include <memory>
#include <windows.h>

namespace vantrel {

// A window of its own for an attached message: its preview alone, titled by its subject. It
// lives until it is closed, or its owner is.
class MessageWindow {
public:
    // Opens `message` in a new window owned by `owner`; false when the window cannot be made.
    static bool Open(HWND owner, std::unique_ptr<PreviewedMessage> message);

    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

private:
    MessageWindow() = default;
    ~MessageWindow();

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void UseDpi(UINT dpi);
    void Fit();

    HWND handle_ = nullptr;
    HFONT font_ = nullptr;
    PreviewPanel panel_;
};

} // namespace vantrel
