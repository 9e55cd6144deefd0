#pragma once

#include "engine/cdbx.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace vantrel {

struct RunRequest {
    std::string mailbox;
    std::string outputFolder; // empty: the current directory
    bool recover = true; // false: scan and analyse only, write nothing
    bool requireSignature = true;
    bool loops = false; // also write each loop of chunks that no head leads into, after the other messages
};

enum class RunStatus : uint8_t {
    Finished,
    CannotOpen, // the mailbox could not be opened; `openError` says why
    NotMailbox, // the mailbox lacks the signature
    NoMemory, // the engine's tables could not be had
    Stopped, // a stop was requested, or the observer declined a phase, before the run finished
};

struct RunResult {
    RunStatus status = RunStatus::Finished;
    FileError openError = FileError::None;
    uint64_t fileSize = 0;
    uint32_t chunkCount = 0;
    uint32_t headCount = 0; // with the loops, when they are written
    uint32_t loopCount = 0; // chains that come back on themselves and that no head leads into
    uint32_t loopChunkCount = 0; // the chunks in them
    uint32_t recoveredCount = 0; // messages complete
    uint32_t brokenCount = 0; // chain broken in the mailbox
    uint32_t failedCount = 0; // file not created or not written
    uint32_t unwrittenCount = 0; // not begun: the output was full, or the run was stopped
    bool tablesFull = false;
    bool outputFull = false;
    bool mailboxChanged = false; // another writer changed the mailbox during the run
    bool signatureFound = false; // the mailbox begins with the signature
};

// One whole recovery: opens and holds the mailbox once, scans it, sorts the links, finds the
// chain heads and hands every chain to the sink, telling the observer as it goes. A stop
// ends it promptly; no phase and no message begins after the stop.
class RecoveryRun {
public:
    using EngineFactory = std::function<std::unique_ptr<CDbx>(FileApi&)>;

    explicit RecoveryRun(FileApi& files = PlatformFiles(), EngineFactory create = DefaultEngine);

    // Messages go to mail_N.eml files in the request's output folder.
    RunResult Run(const RunRequest& request, RunObserver& observer, std::stop_token stop = {});
    RunResult Run(const RunRequest& request, RunObserver& observer, MessageSink& sink, std::stop_token stop = {});

    // The engine of the last run, kept for inspection and for the next run; null before one.
    const CDbx* Engine() const { return engine_.get(); }

    static std::unique_ptr<CDbx> DefaultEngine(FileApi& files) { return CDbx::Create(files); }

private:
    RunStatus Open(const RunRequest& request, RunResult* result);
    bool Phases(const RunRequest& request, RunObserver& observer, MessageSink& sink, const std::stop_token& stop);

    FileApi& files_;
    EngineFactory create_;
    std::unique_ptr<CDbx> engine_;
};

} // namespace vantrel
