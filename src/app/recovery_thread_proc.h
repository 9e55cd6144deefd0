#pragma once

namespace vantrel {

class TMainForm;

// The worker's body: one whole recovery of the file chosen in the window's open dialog,
// every change to the window carried over to the UI thread. Always returns 0.
int RecoveryThreadProc(TMainForm* window);

// The status line when the engine's tables cannot be had.
inline constexpr const char* kNoMemoryText
    = "Not enough memory to start the recovery. Close other programs and press Scan again.";

} // namespace vantrel
