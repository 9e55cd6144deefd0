#pragma once

#include "engine/recovery_run.h"

#include <stop_token>
#include <string>

namespace vantrel {

class TWindowOwner;

// One recovery as the window asks for it, made on the UI thread before the worker starts.
// The worker reads nothing else of the window.
struct TRecoveryJob {
    std::string path; // the mailbox chosen in the open dialog
    std::string outputFolder; // where its message files go
    TWindowOwner* window = nullptr;
    std::stop_token stop;
    FileApi* files = &PlatformFiles();
    RecoveryRun::EngineFactory createEngine = RecoveryRun::DefaultEngine;
};

// The worker's body: one whole recovery, every change to the window carried over to the UI
// thread. Always returns 0.
int RecoveryThreadProc(const TRecoveryJob* job);

} // namespace vantrel
