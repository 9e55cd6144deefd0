#pragma once

#include <string>

namespace vantrel {

// What a run may change on the window, all of it on the UI thread. The change carrier knows
// the window by this alone.
class IWindowView {
public:
    virtual void SetStep(const std::string& text) = 0;
    virtual void ShowEnvelope(bool open) = 0;
    virtual void SetProgressRange(int min, int max) = 0;
    virtual void SetProgressPos(int pos) = 0;
    virtual void ShowIdle() = 0;
    // Waits for the worker's last steps, releases its handle and clears it.
    virtual void ReleaseWorker() = 0;

protected:
    ~IWindowView() = default;
};

} // namespace vantrel
