#include "app/recovery_thread_proc.h"

#include "app/main_form.h"
#include "app/open_dialog.h"
#include "app/window_owner.h"
#include "engine/cdbx.h"

#include <cstdio>
#include <filesystem>
#include <stop_token>

namespace vantrel {
namespace {

    std::string Format(const char* format, uint32_t first, uint32_t second = 0)
    {
        char text[128];
        std::snprintf(text, sizeof text, format, first, second);
        return text;
    }

    void SetStep(TWindowOwner& window, std::string text)
    {
        window.Post(WindowChange { WindowChange::Kind::Step, 0, 0, std::move(text) });
    }

    void ShowEnvelope(TWindowOwner& window, bool open)
    {
        window.Post(WindowChange { WindowChange::Kind::Icons, open ? 1 : 0, 0, {} });
    }

    // ShowIdle, then the release of the worker's handle, as one ordered pair of changes.
    void EndRun(TWindowOwner& window)
    {
        window.Post(WindowChange { WindowChange::Kind::Idle, 0, 0, {} });
        window.Post(WindowChange { WindowChange::Kind::Release, 0, 0, {} });
    }

    // Sets the status line of the next phase; false when a stop has come, before or while it was issued.
    bool Announce(TWindowOwner& window, const std::stop_token& stop, std::string text)
    {
        if (stop.stop_requested()) {
            return false;
        }
        SetStep(window, std::move(text));
        return !stop.stop_requested();
    }

    // Scan, sort, analysis and extraction. False when a stop came: no further phase begins.
    bool RunPhases(CDbx& engine, TWindowOwner& window, const std::string& path, const std::stop_token& stop)
    {
        engine.ScanFile(path);
        if (!Announce(window, stop, Format("Sorting %u items...", engine.chunkCount))) {
            return false;
        }
        engine.SortLinks();
        if (!Announce(window, stop, Format("Analizing %u items...", engine.chunkCount))) {
            return false;
        }
        engine.FindChainHeads();
        if (stop.stop_requested()) {
            return false;
        }
        ShowEnvelope(window, true);
        if (!Announce(window, stop, Format("Recovering %u messages...", engine.headCount))) {
            return false;
        }
        engine.RecoverAll(path);
        return !stop.stop_requested();
    }

} // namespace

int RecoveryThreadProc(TMainForm* form)
{
    TWindowOwner& window = form->Owner();
    std::stop_token stop = form->WorkerStopToken();
    std::unique_ptr<CDbx> engine = form->seams.createEngine(*form->seams.files);
    if (!engine) {
        SetStep(window, kNoMemoryText);
        EndRun(window);
        return 0;
    }
    engine->owner = &window;
    engine->stopToken = stop;
    ShowEnvelope(window, false);
    const std::string path = form->OpenDialog->FileName;
    // The chosen file's folder, named outright: the process's current directory is the UI thread's.
    engine->outputFolder = std::filesystem::path(path).parent_path().string();
    if (RunPhases(*engine, window, path, stop)) {
        SetStep(window,
            Format("%u messages from %u has been successfully recovered.", engine->recoveredCount, engine->headCount));
        EndRun(window);
    }
    return 0;
}

} // namespace vantrel
