#pragma once

#include "engine/recovery_run.h"
#include "output/destination.h"

#include <stop_token>

namespace vantrel {

// A run's observer that also hears what the destination knows of each message that ended.
class JobObserver : public RunObserver {
public:
    // After MessageEnded: the message as the destination wrote it, or null when it knows nothing.
    virtual void MessageRecorded(const MessageReport& /*message*/, const MessageRecord* /*record*/) { }

protected:
    ~JobObserver() = default;
};

// What a front end asks of the recovery of one mailbox.
struct JobRequest {
    MailboxEntry mailbox;
    EarlierRule rule = EarlierRule::Refuse;
    bool write = true; // false: scan and analyse only, and touch no destination
    bool requireSignature = true;
    bool loops = false;
    // True: the destination is checked and prepared only when the first message is about to be
    // written, so that a mailbox that is refused, or holds none, leaves nothing (the window).
    bool untilWriting = false;
    // With untilWriting: the destination is checked before the run all the same, so that what
    // stands in its way is refused before the mailbox is read (the command line).
    bool checkFirst = false;
    // True: a stop that the caller asks for ends the job at once, and nothing more is written,
    // not even the record (the window closing); else the mailbox is ended and recorded.
    bool endAtStop = false;
};

struct JobResult {
    RunResult run;
    // Set when the destination refused the mailbox, before the run or once the mailbox was
    // open; nothing of this mailbox was written then.
    DestinationProblem refused;
    // Set when what closes the mailbox (an mbox, an index) could not be written.
    DestinationProblem unfinished;
    // Set when the record of the run could not be written.
    DestinationProblem unrecorded;
    bool prepared = false; // the destination took the mailbox: its notes tell what it left
};

// One recovery from a mailbox into a destination: check, prepare once the mailbox is open,
// RecoveryRun::Run, end the mailbox and record the run.
class RecoveryJob {
public:
    explicit RecoveryJob(
        FileApi& files = PlatformFiles(), RecoveryRun::EngineFactory create = RecoveryRun::DefaultEngine);

    JobResult Run(const JobRequest& request, IDestination* destination, JobObserver& observer, std::stop_token stop);

private:
    FileApi& files_;
    RecoveryRun::EngineFactory create_;
};

} // namespace vantrel
