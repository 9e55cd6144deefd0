#pragma once

#include "viewer/previewed_message.h"

#include <memory>
#include <string>
#include <windows.h>

namespace vantrel {

// One message as the reader sees it: the heading, a note when something is amiss, the body as
// text or the bytes as stored, the charset for text that declares none, and the attachments to
// save or, for an attached message, to open in a window of its own. A child window whose
// controls the dialog keys reach (WS_EX_CONTROLPARENT).
class PreviewPanel {
public:
    PreviewPanel() = default;
    ~PreviewPanel() = default;
    PreviewPanel(const PreviewPanel&) = delete;
    PreviewPanel& operator=(const PreviewPanel&) = delete;

    // Creates the panel and its controls under `parent`; false when it cannot.
    bool Create(HWND parent, int id);
    HWND Handle() const { return handle_; }

    // Shows `message` (null: nothing) under `note`.
    void Show(std::unique_ptr<PreviewedMessage> message, const std::string& note);
    const PreviewedMessage* Message() const { return message_.get(); }
    // The charset that text without a declared one is read in.
    std::string FallbackCharset() const;
    // Places the controls again, after a change of size, font or monitor.
    void Arrange();

private:
    static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void HandleCommand(WORD id, WORD code);
    LRESULT HandleNotify(const NMHDR& notice);
    void CreateControls();
    void ShowBody();
    void ShowAttachments();
    void ShowPage();
    void ShowSource(size_t page);
    int LinesHeight(HWND control, int width) const;
    void ReadAgainIn(const std::string& charset);
    int ChosenAttachment() const;
    void SaveAttachment();
    void SaveAllAttachments();
    void OpenAttachedMessage();
    void Tell(const std::string& text);

    HWND handle_ = nullptr;
    HWND heading_ = nullptr;
    HWND note_ = nullptr;
    HWND charsetLabel_ = nullptr;
    HWND charset_ = nullptr;
    HWND tabs_ = nullptr;
    HWND body_ = nullptr;
    HWND source_ = nullptr;
    HWND pageLabel_ = nullptr;
    HWND previousPage_ = nullptr;
    HWND nextPage_ = nullptr;
    size_t page_ = 0; // of the source
    HWND attachments_ = nullptr;
    HWND save_ = nullptr;
    HWND saveAll_ = nullptr;
    HWND open_ = nullptr;
    std::unique_ptr<PreviewedMessage> message_;
    std::string noteText_;
};

} // namespace vantrel
