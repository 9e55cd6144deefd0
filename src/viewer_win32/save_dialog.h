#pragma once

#include "viewer/message_saving.h"

#include <windows.h>

namespace vantrel {

// Asks where and in which form messages are saved: a folder, typed or picked, and numbered
// .eml files, .eml files named by date and subject, or one mbox file.
class SaveDialog {
public:
    // Asks for `count` messages, starting from `*choice`; true with `*choice` filled in when
    // the user chose Save.
    static bool Ask(HWND owner, size_t count, SaveChoice* choice);

private:
    explicit SaveDialog(size_t count, SaveChoice* choice)
        : count_(count)
        , choice_(choice)
    {
    }

    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void Begin();
    bool Accept();

    HWND handle_ = nullptr;
    size_t count_;
    SaveChoice* choice_;
};

} // namespace vantrel
