// The extraction of three heads while the file layer fails, as the first bytes choose:
//   byte 0 the fault, bytes 1 to 3 its arguments, bytes 4 to 15 three head offsets
//   (little-endian), the rest the mailbox file.
// Whatever fails, a message file holds the start of its message, a counted message is
// whole, three failures of the same read change nothing, and after a stop no file is
// opened.
#include "fuzz_checks.h"

#include <stop_token>

namespace {

using namespace vantrel;

enum Fault { kNone, kRetriedReads, kFailedReads, kShortRead, kBadOffset, kDiskSpace, kFailedWrite, kStop, kCount };

struct Setup {
    Fault fault;
    uint32_t a;
    uint32_t b;
};

void Arm(MemoryFiles& files, const Setup& setup, std::stop_source& stop, size_t& stopAt)
{
    FileFaults& faults = files.faults;
    switch (setup.fault) {
    case kRetriedReads: // as many failures in a row as may be tried again
        faults.failReadsFrom = 1 + setup.a % 4;
        faults.failReadCount = 3;
        break;
    case kFailedReads:
        faults.failReadsFrom = 1 + setup.a % 8;
        faults.failReadCount = 4 + setup.b % 8;
        break;
    case kShortRead:
        faults.shortRead = 1 + setup.a % 8;
        faults.shortReadBytes = setup.b;
        break;
    case kBadOffset:
        faults.badOffset = setup.a * 64 + setup.b % 64;
        break;
    case kDiskSpace:
        faults.diskSpace = setup.a * 256 + setup.b % 256;
        faults.shortWriteSucceeds = (setup.b & 256) != 0;
        break;
    case kFailedWrite:
        faults.failWrite = 1 + setup.a % 4;
        break;
    case kStop:
        files.onCall = [&stop, &stopAt, call = 1 + setup.a % 32](uint64_t now) {
            if (now == call) {
                stopAt = call;
                stop.request_stop();
            }
        };
        break;
    default:
        break;
    }
}

bool IsPrefix(const std::vector<unsigned char>& part, const model::Bytes& whole)
{
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// After a stop no file is opened; reads only finish the message being written, or one more.
void RequireNothingBegunAfter(const MemoryFiles& files, size_t stopAt)
{
    bool writing = false;
    for (size_t i = 0; i < stopAt && i < files.events.size(); ++i) {
        FileOp op = files.events[i].op;
        writing = op == FileOp::OpenOutput ? files.events[i].ok : writing && op != FileOp::Close;
    }
    int reads = 0;
    for (size_t i = stopAt; i < files.events.size(); ++i) {
        FileOp op = files.events[i].op;
        writing = writing && op != FileOp::Close;
        reads += op == FileOp::Read && !writing ? 1 : 0;
        fuzz::Require(op != FileOp::OpenInput && op != FileOp::OpenOutput && reads <= 1, "work begun after a stop");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 16) {
        return 0;
    }
    std::vector<unsigned char> config(data, data + 16);
    Setup setup { static_cast<Fault>(config[0] % kCount), config[1], config[2] | uint32_t { config[3] } << 8 };
    std::vector<unsigned char> mailbox(data + 16, data + size);
    MemoryFiles* files = nullptr;
    MessageSink* sink = nullptr;
    CDbx& engine = fuzz::FreshEngine(files, sink, mailbox);
    fuzz::EndedMessages observer;
    engine.SetOwner(&observer);
    std::stop_source stop;
    size_t stopAt = SIZE_MAX;
    engine.SetStopToken(stop.get_token());
    std::vector<model::Message> expected;
    for (size_t i = 0; i < 3; ++i) {
        uint32_t head = model::Le32(config, 4 + 4 * i);
        engine.AddHead(head);
        expected.push_back(model::Extract(mailbox, head));
    }
    Arm(*files, setup, stop, stopAt);
    engine.RecoverAll(*sink);
    engine.CloseInput();
    files->onCall = nullptr;

    if (setup.fault == kNone || setup.fault == kRetriedReads) {
        fuzz::RequireMessages(engine, *files, observer.reports, expected);
    }
    // Heads are taken in order: those after a stop neither end nor leave a file.
    const std::vector<MessageReport>& ended = observer.reports;
    uint32_t complete = 0;
    for (uint32_t i = 0; i < ended.size(); ++i) {
        fuzz::Require(ended[i].index == i, "messages end in the order of their heads");
        complete += ended[i].outcome == MessageOutcome::Complete ? 1 : 0;
    }
    fuzz::Require(engine.recoveredCount() == complete, "recovered count");
    for (uint32_t i = 0; i < 3; ++i) {
        const std::vector<unsigned char>* written = files->Find(fuzz::MessagePath(i));
        bool counted = i < ended.size() && ended[i].outcome == MessageOutcome::Complete;
        fuzz::Require(written == nullptr || IsPrefix(*written, expected[i].data), "a message file holds other bytes");
        fuzz::Require(written == nullptr || i >= ended.size() || ended[i].bytes == written->size(),
            "bytes stored differ from the file");
        fuzz::Require(!counted || (written && *written == expected[i].data && expected[i].complete),
            "a message counted that is not whole");
        fuzz::Require(i < ended.size() || written == nullptr, "a message file written after a stop");
    }
    if (stopAt != SIZE_MAX) {
        RequireNothingBegunAfter(*files, stopAt);
    }
    fuzz::RequireUntouched(*files, mailbox, 3);
    return 0;
}
