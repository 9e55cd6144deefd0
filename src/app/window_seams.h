#pragma once

#include "app/maker_links.h"
#include "app/worker_thread.h"
#include "engine/recovery_run.h"

#include <QString>
#include <functional>
#include <memory>

namespace vantrel {

// What a run and the links reach outside the window; tests put their own here.
struct TWindowSeams {
    FileApi* files = &PlatformFiles();
    RecoveryRun::EngineFactory createEngine = RecoveryRun::DefaultEngine;
    size_t workerStackSize = kWorkerStackSize;
    std::function<void(const QString& target)> launch = OpenLink;
};

} // namespace vantrel
