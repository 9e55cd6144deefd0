/*
 * Drives the engine through one run over a mailbox: set up, open, phases, close, then gather the
 * result. A local observer stands between the engine and the caller's, forwarding each call and
 * counting how the messages ended, because the counts taken from the engine do not cover the
 * failures. The first Run builds an EmlFileSink and hands over to the second. The engine is kept
 * between runs, so each run resets and configures it anew.
 */
#include "engine/recovery_run.h"

#include "engine/eml_sink.h"

namespace vantrel {
namespace {

    // Passes everything on to the front end's observer and counts the messages' outcomes.
    class CountingObserver final : public RunObserver {
    public:
        explicit CountingObserver(RunObserver& next)
            : next_(next)
        {
        }

        bool PhaseBegins(Phase phase, const RunCounts& counts) override { return next_.PhaseBegins(phase, counts); }
        void SetProgressRange(int min, int max) override { next_.SetProgressRange(min, max); }
        void SetProgressPos(int pos) override { next_.SetProgressPos(pos); }

        void MessageEnded(const MessageReport& report) override
        {
            ++ended;
            switch (report.outcome) {
            // Neither gets a count of its own here: complete messages are taken from the engine,
            // and a stopped one shows only in `ended`.
            case MessageOutcome::Complete:
            case MessageOutcome::Stopped:
                break;
            case MessageOutcome::ChainBroken:
                ++broken;
                break;
            case MessageOutcome::CannotCreate:
            case MessageOutcome::WriteFailed:
                ++failed;
                break;
            case MessageOutcome::OutputFull:
                ++unwritten;
                break;
            }
            next_.MessageEnded(report);
        }

        uint32_t ended = 0;
        uint32_t broken = 0;
        uint32_t failed = 0;
        uint32_t unwritten = 0;

    private:
        RunObserver& next_;
    };

} // namespace

RecoveryRun::RecoveryRun(FileApi& files, EngineFactory create)
    : files_(files)
    , create_(std::move(create))
{
}

RunResult RecoveryRun::Run(const RunRequest& request, RunObserver& observer, std::stop_token stop)
{
    EmlFileSink sink(files_, request.outputFolder);
    return Run(request, observer, sink, std::move(stop));
}

RunResult RecoveryRun::Run(const RunRequest& request, RunObserver& observer, MessageSink& sink, std::stop_token stop)
{
    RunResult result;
    if (stop.stop_requested()) {
        result.status = RunStatus::Stopped;
        return result;
    }
    if (!engine_) {
        engine_ = create_(files_); // taken once, then kept for the next run of this object
    }
    if (!engine_) {
        result.status = RunStatus::NoMemory;
        return result;
    }
    engine_->Reset();
    CountingObserver counting(observer);
    engine_->SetOwner(&counting);
    engine_->SetStopToken(stop);
    engine_->SetRequireSignature(request.requireSignature);
    engine_->SetHeadsForLoops(request.loops);

    result.status = Open(request, &result);
    FileStamp before;
    // Open closes the input itself when it turns the mailbox down, so the stamp is asked for just
    // when the input is still open.
    bool stamped = result.status == RunStatus::Finished && engine_->InputStamp(&before);
    if (result.status == RunStatus::Finished && !Phases(request, counting, sink, stop)) {
        result.status = RunStatus::Stopped;
    }
    FileStamp after;
    // A second stamp that cannot be had counts as a change too; without a first one there is
    // nothing to compare, and the result stays false.
    result.mailboxChanged = stamped && (!engine_->InputStamp(&after) || after != before);
    engine_->CloseInput();

    result.chunkCount = engine_->chunkCount();
    result.headCount = engine_->headCount();
    result.loopCount = engine_->loopCount();
    result.loopChunkCount = engine_->loopChunkCount();
    result.recoveredCount = engine_->recoveredCount();
    result.tablesFull = engine_->tablesFull();
    result.outputFull = engine_->outputFull();
    result.brokenCount = counting.broken;
    result.failedCount = counting.failed;
    // Heads never reported were not begun, so they join those refused for lack of space: with 10
    // heads, 7 reported and 2 of these OutputFull, 2 + (10 - 7) = 5.
    result.unwrittenCount = request.recover ? counting.unwritten + (result.headCount - counting.ended) : 0;
    // `counting` dies with this call while the engine lives on, so the engine must not keep the
    // pointer.
    engine_->SetOwner(nullptr);
    return result;
}

RunStatus RecoveryRun::Open(const RunRequest& request, RunResult* result)
{
    if (!engine_->OpenInput(request.mailbox, &result->openError)) {
        return RunStatus::CannotOpen;
    }
    result->fileSize = engine_->fileSize();
    result->signatureFound = engine_->HasSignature(&result->openError);
    // A read error ends the run even when no signature is required, and is reported as CannotOpen;
    // NotMailbox needs a read that worked.
    if (result->openError != FileError::None || (request.requireSignature && !result->signatureFound)) {
        engine_->CloseInput();
        return result->openError == FileError::None ? RunStatus::NotMailbox : RunStatus::CannotOpen;
    }
    return RunStatus::Finished;
}

// False when a stop came, or the observer declined a phase: no later phase begins.
bool RecoveryRun::Phases(
    const RunRequest& request, RunObserver& observer, MessageSink& sink, const std::stop_token& stop)
{
    CDbx& engine = *engine_;
    // The stop is asked again after the observer's answer, since it may come while PhaseBegins
    // runs.
    auto announce = [&](Phase phase) {
        return !stop.stop_requested()
            && observer.PhaseBegins(phase, RunCounts { engine.chunkCount(), engine.headCount() })
            && !stop.stop_requested();
    };
    if (!announce(Phase::Scanning)) {
        return false;
    }
    engine.ScanChunks();
    if (!announce(Phase::Sorting)) {
        return false;
    }
    engine.SortLinks();
    if (!announce(Phase::Analizing)) {
        return false;
    }
    engine.FindChainHeads();
    if (!request.recover) {
        return !stop.stop_requested();
    }
    if (!announce(Phase::Recovering)) {
        return false;
    }
    engine.RecoverAll(sink);
    return !stop.stop_requested();
}

} // namespace vantrel
