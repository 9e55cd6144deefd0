// The extraction alone: the first four bytes (little-endian) name the head's offset, the
// rest is the mailbox file. The extraction never tests the signature, so any bytes serve.
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vantrel;
    if (size < 4) {
        return 0;
    }
    std::vector<unsigned char> head(data, data + 4);
    uint32_t offset = model::Le32(head, 0);
    std::vector<unsigned char> mailbox(data + 4, data + size);
    MemoryFiles* files = nullptr;
    MessageSink* sink = nullptr;
    CDbx& engine = fuzz::FreshEngine(files, sink, mailbox);
    fuzz::EndedMessages observer;
    engine.SetOwner(&observer);
    engine.AddHead(offset);
    engine.RecoverAll(*sink);
    engine.CloseInput();

    model::Message expected = model::Extract(mailbox, offset);
    fuzz::RequireMessages(engine, *files, observer.reports, { expected });
    fuzz::RequireUntouched(*files, mailbox, 1);
    return 0;
}
