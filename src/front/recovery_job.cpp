/*
 * Drives one recovery from a mailbox into a destination. RecoveryRun does the reading, JobSteps
 * hears its phases and ended messages, and PreparedSink carries the message bytes on. The
 * destination is taken through Check, Prepare, its sink, EndMailbox and Finish in that order, and
 * a refusal at Check or Prepare ends the sequence. JobSteps writes into the JobResult that Run
 * returns, and stops the run through the source whose token RecoveryRun was given.
 */
#include "front/recovery_job.h"

#include <optional>

namespace vantrel {
namespace {

    // Where no message goes: a run that only scans and analyses.
    class NoSink final : public MessageSink {
    public:
        bool Begin(uint32_t, uint32_t, FileError*) override { return true; }
        bool Append(const unsigned char*, uint32_t, FileError*) override { return true; }
        // Sets the count even though nothing is kept, so that the caller does not read an unset
        // value.
        bool End(MessageOutcome, uint64_t* bytes, FileError*) override
        {
            *bytes = 0;
            return true;
        }
    };

    // The destination's sink for the mailbox, which it has only once prepared.
    class PreparedSink final : public MessageSink {
    public:
        explicit PreparedSink(IDestination& destination)
            : destination_(destination)
        {
        }

        // Asks for the sink at each message and not in the constructor, which runs before the
        // destination is prepared. The other methods use the pointer untested, so a Begin must
        // come before them.
        bool Begin(uint32_t index, uint32_t head, FileError* error) override
        {
            sink_ = &destination_.Sink();
            return sink_->Begin(index, head, error);
        }
        bool Append(const unsigned char* data, uint32_t count, FileError* error) override
        {
            return sink_->Append(data, count, error);
        }
        bool End(MessageOutcome outcome, uint64_t* bytes, FileError* error) override
        {
            return sink_->End(outcome, bytes, error);
        }
        bool Created() const override { return sink_->Created(); }
        bool MadeFile(FileIdentity* identity) const override { return sink_->MadeFile(identity); }

    private:
        IDestination& destination_;
        MessageSink* sink_ = nullptr;
    };

    // Prepares the destination once the mailbox is open, so that a refused mailbox leaves
    // nothing; a destination that fails then stops the run through the job's own stop.
    class JobSteps final : public JobObserver {
    public:
        JobSteps(const JobRequest& request, IDestination* destination, JobObserver& observer, std::stop_source& stop,
            JobResult& result)
            : request_(request)
            , destination_(destination)
            , observer_(observer)
            , stop_(stop)
            , result_(result)
        {
        }

        // Called from within RecoveryRun::Run. In the phase that PrepareNow picks, the destination
        // is made ready before the observer hears of the phase; when it refuses, the observer is
        // not told of that phase at all.
        bool PhaseBegins(Phase phase, const RunCounts& counts) override
        {
            if (PrepareNow(phase, counts)) {
                // Without untilWriting, Run has already made this check. With checkFirst it is
                // made a second time here, which also catches what changed while the mailbox was
                // being read.
                if (request_.untilWriting) {
                    result_.refused = destination_->Check(request_.mailbox, request_.rule);
                }
                if (!result_.refused) {
                    result_.refused = destination_->Prepare(request_.mailbox, request_.rule);
                }
                result_.prepared = !result_.refused;
                if (result_.refused) {
                    // Asks only the job's own source, so the caller's token still tells whether
                    // the caller wanted a stop.
                    stop_.request_stop();
                    return true;
                }
            }
            return observer_.PhaseBegins(phase, counts);
        }
        void MessageEnded(const MessageReport& message) override
        {
            // The destination goes first, so that its record is ready for MessageRecorded; the
            // record is null in a run without a destination.
            const MessageRecord* record = destination_ != nullptr ? destination_->MessageEnded(message) : nullptr;
            observer_.MessageEnded(message);
            observer_.MessageRecorded(message, record);
        }
        void SetProgressRange(int min, int max) override { observer_.SetProgressRange(min, max); }
        void SetProgressPos(int pos) override { observer_.SetProgressPos(pos); }

    private:
        bool PrepareNow(Phase phase, const RunCounts& counts) const
        {
            if (destination_ == nullptr) {
                return false;
            }
            // A mailbox without message heads never passes this test, so its destination stays
            // untouched by Prepare and `prepared` stays false.
            if (request_.untilWriting) {
                return phase == Phase::Recovering && counts.headCount != 0;
            }
            return phase == Phase::Scanning;
        }

        // The references lead to arguments and locals of RecoveryJob::Run, so this object must not
        // outlive that call.
        const JobRequest& request_;
        IDestination* destination_;
        JobObserver& observer_;
        std::stop_source& stop_;
        JobResult& result_;
    };

} // namespace

RecoveryJob::RecoveryJob(FileApi& files, RecoveryRun::EngineFactory create)
    : files_(files)
    , create_(std::move(create))
{
}

JobResult RecoveryJob::Run(
    const JobRequest& request, IDestination* destination, JobObserver& observer, std::stop_token stop)
{
    JobResult result;
    // Null makes JobSteps leave the destination alone and sends the messages to NoSink.
    IDestination* writing = request.write ? destination : nullptr;
    if (writing != nullptr && (!request.untilWriting || request.checkFirst)) {
        result.refused = writing->Check(request.mailbox, request.rule);
        if (result.refused) {
            return result;
        }
    }
    std::stop_source own;
    // Passes the caller's stop on, at once if it was already requested. Declared after `own`, it
    // is destroyed first, so the callback cannot reach a source that is gone.
    std::stop_callback relay(stop, [&own] { own.request_stop(); });
    JobSteps steps(request, writing, observer, own, result);
    NoSink none;
    std::optional<PreparedSink> prepared;
    if (writing != nullptr) {
        prepared.emplace(*writing);
    }
    RunRequest run { request.mailbox.path, {}, request.write, request.requireSignature, request.loops };
    RecoveryRun recovery(files_, create_);
    result.run = recovery.Run(run, steps, prepared ? static_cast<MessageSink&>(*prepared) : none, own.get_token());
    // The first test also guards the pointer: `prepared` becomes true only through a destination,
    // so `writing` is not null below. The second reads the caller's token, not `own`.
    if (!result.prepared || (request.endAtStop && stop.stop_requested())) {
        return result;
    }
    // A run that did not finish is closed too, with false. Finish follows even when EndMailbox
    // reports a problem, and the two results are kept apart.
    result.unfinished = writing->EndMailbox(result.run.status == RunStatus::Finished);
    result.unrecorded = writing->Finish();
    return result;
}

} // namespace vantrel
