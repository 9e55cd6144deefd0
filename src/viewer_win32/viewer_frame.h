#pragma once

#include "viewer/viewer_model.h"
#include "viewer_win32/message_list.h"
#include "viewer_win32/pane_layout.h"
#include "viewer_win32/preview_panel.h"
#include "viewer_win32/temporary_folder.h"
#include "viewer_win32/viewer_settings.h"

#include <string>
#include <windows.h>

namespace vantrel {

// The viewer's window on the Win32 API: the store's mailboxes, the search above the list of
// messages, the preview and the status bar. It draws the model and hands it the user's input,
// nothing more; the model's threads reach it only through a posted message.
class ViewerFrame {
public:
    ViewerFrame();
    ~ViewerFrame();
    ViewerFrame(const ViewerFrame&) = delete;
    ViewerFrame& operator=(const ViewerFrame&) = delete;

    // Creates the window and its panes where it last was; false when it cannot.
    bool Create(HINSTANCE instance);
    void Show(int how);
    HWND Handle() const { return handle_; }
    void OpenPath(const std::string& path);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool HandleGeometry(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool HandleMenu(WORD id);
    bool HandleControl(WORD id, WORD code);
    LRESULT HandleNotify(const NMHDR& notice);
    bool HandleBar(UINT message, LPARAM lParam);
    void HandleActivation(bool active);
    void CreatePanes();
    void UseDpi(UINT dpi);
    void Arrange();
    void Remember();

    void Wake();
    void TakeUpdate();
    void ShowMailboxes();
    void ShowStatus();
    void ChooseFocused();
    void ShowChoice();
    void SearchChanged();

    void OpenFile();
    void OpenFolder();
    void OpenDropped(HDROP drop);
    void SaveMessages(const std::vector<uint32_t>& ids);
    void OpenInMailProgram();
    void About();

    // Before the model, which takes its files back when it ends.
    TemporaryFolder temporary_;
    // Before the model too: its threads wake the window through it until the model has ended.
    HWND handle_ = nullptr;
    ViewerModel model_;
    MessageList list_;
    PreviewPanel preview_;
    PaneLayout layout_;
    ViewerSettings settings_;
    HWND mailboxes_ = nullptr;
    HWND search_ = nullptr;
    HWND status_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = 96;
    int searchHeight_ = 24;
    Bar dragging_ = Bar::None;
    HWND focus_ = nullptr; // the control that has the focus back when the window is active again
    uint64_t previewVersion_ = UINT64_MAX; // the model's PreviewVersion that the preview shows
    bool updateTimed_ = false; // an update is waiting for its timer
    bool quiet_ = false; // the search box is changed by the window, not by the user
    std::string told_; // what the window last did, shown while the model has nothing to say
    SaveChoice saveChoice_;
};

} // namespace vantrel
