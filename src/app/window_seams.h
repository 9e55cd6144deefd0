#pragma once

#include "app/maker_links.h"
#include "app/worker_thread.h"
#include "engine/cdbx.h"

#include <QString>
#include <functional>
#include <memory>

namespace vantrel {

// What a run and the links reach outside the window; tests put their own here.
struct TWindowSeams {
    FileApi* files = &PlatformFiles();
    std::function<std::unique_ptr<CDbx>(FileApi&)> createEngine = [](FileApi& f) { return CDbx::Create(f); };
    size_t workerStackSize = kWorkerStackSize;
    std::function<void(const QString& target)> launch = OpenLink;
};

} // namespace vantrel
