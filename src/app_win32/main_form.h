#pragma once

#include "window/run_control.h"
#include "window/window_view.h"

#include <functional>
#include <string>
#include <windows.h>

namespace vantrel {

// A window handle with the general-purpose integer `Tag` that the window keeps its state in.
struct TTagged {
    HWND handle = nullptr;
    int Tag = 0;
};

// What the links reach outside the window; tests put their own here.
struct TWindowSeams : TRunSeams {
    std::function<void(const std::string& target)> launch;
};

// The program's one window on the Win32 API: the Scan/Exit button, the phases, progress and
// clock of a run, and the maker's links. Runs one recovery at a time on a worker thread.
class TMainForm final : public IWindowView, public ICarrierHost {
public:
    TMainForm();
    ~TMainForm();
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Creates the window and its controls, centred on the desktop; false when it cannot.
    bool Create(HINSTANCE instance);
    void Show(int how);
    HWND Handle() const { return handle_; }
    // The pointer is over the web link: the window shows the pointing hand.
    bool PointerOnUrl() const { return handCursor_; }

    HWND Panel1 = nullptr;
    HWND Icon1 = nullptr;
    HWND Bevel1 = nullptr;
    HWND Label1 = nullptr;
    HWND Label2 = nullptr;
    HWND Bevel2 = nullptr;
    HWND Label3 = nullptr;
    HWND Label4 = nullptr;
    HWND url = nullptr;
    HWND Label5 = nullptr;
    HWND Step = nullptr;
    HWND Progress = nullptr;
    HWND Time = nullptr;
    TTagged Timer; // Tag: the ticks handled since the last ShowBusy
    HWND Icon2 = nullptr;
    HWND Panel2 = nullptr;
    HWND Image2 = nullptr;
    HWND mail = nullptr;
    TTagged ScanButton; // Tag: 0 idle, 1 busy

    void ScanButtonClick();
    void FormClose();
    void urlClick();
    void TimerTimer();
    void urlMouseEnter();
    void urlMouseLeave();
    void mailClick();

    void ShowBusy();
    void ShowIdle() override;
    void SetProgressPos(int pos) override;
    void SetProgressRange(int min, int max) override;
    void SetStep(const std::string& text) override;
    void ShowEnvelope(bool open) override;
    void ReleaseWorker() override;

    void RequestDrain() override;
    void StartFrame() override;

    TWindowSeams seams;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool HandleCommand(WORD id, WORD code);
    void HandleTimer(UINT_PTR id);
    void CreateHeader();
    void CreateMakerLines();
    void CreateRunControls();
    void NameForReaders();
    bool ChooseMailbox();
    void SetLabel(HWND label, const std::string& text);

    HWND handle_ = nullptr;
    HINSTANCE instance_ = nullptr;
    TRunControl run_;
    std::wstring fileName_; // the open dialog's file name, offered again at its next opening
    DWORD filterIndex_ = 1;
    bool handCursor_ = false; // the window's own cursor: the pointing hand while over the web link
    HFONT windowFont_ = nullptr;
    HFONT noticeFont_ = nullptr;
    HFONT webFont_ = nullptr;
    HFONT mailFont_ = nullptr;
    HICON closedIcon_ = nullptr;
    HICON openIcon_ = nullptr;
    HBITMAP logo_ = nullptr;

public:
    // The worker of the current run; null when there is none.
    const WorkerThread& workerThread = run_.workerThread;
};

// The one window of the program, from start-up to its end.
extern TMainForm* MainForm;

} // namespace vantrel
