#pragma once

// What every fuzz run demands of the engine besides not crashing: it agrees with the plain
// model of a recovery, leaves the mailbox as it was, closes every file, and writes nothing
// but its message files.

#include "engine/cdbx.h"
#include "engine/eml_sink.h"
#include "reliability/recovery_model.h"
#include "support/memory_files.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vantrel::fuzz {

inline const std::string kMailbox = "box.dbx";
inline const std::string kFolder = "out";

// Every message as it ended, in the order they ended.
class EndedMessages final : public RunObserver {
public:
    void MessageEnded(const MessageReport& report) override { reports.push_back(report); }

    std::vector<MessageReport> reports;
};

// Allocating the engine's 64 MiB of tables, or the sink's buffer, costs far more under
// ASan than a whole extraction on a small input, so the fuzzers that drive the extraction
// alone share one engine and one sink. Its file layer is emptied and holds only `mailbox`;
// the engine has no tables and no heads, and holds the mailbox open for an extraction.
inline CDbx& FreshEngine(MemoryFiles*& files, MessageSink*& sink, const std::vector<unsigned char>& mailbox)
{
    static MemoryFiles memory;
    static std::unique_ptr<CDbx> engine = CDbx::Create(memory);
    static EmlFileSink messages(memory, kFolder);
    if (!engine) {
        std::abort();
    }
    engine->CloseInput();
    engine->SetOwner(nullptr);
    engine->SetStopToken({});
    engine->SetRequireSignature(true);
    engine->Reset();
    // A fresh file system in the same place, which the engine refers to (its lock cannot be assigned).
    std::destroy_at(&memory);
    std::construct_at(&memory);
    memory.AddFile(kMailbox, mailbox);
    if (!engine->OpenInput(kMailbox) || engine->headCount() != 0 || engine->chunkCount() != 0) {
        std::abort();
    }
    files = &memory;
    sink = &messages;
    return *engine;
}

inline void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

inline std::string MessagePath(uint32_t index)
{
    return JoinPath(kFolder, MessageFileName(index));
}

// The message files and the reports against the model's messages, one per head, in order.
// Without faults, a message is either whole or its chain broke in the mailbox.
inline void RequireMessages(const CDbx& engine, const MemoryFiles& files, const std::vector<MessageReport>& reports,
    const std::vector<model::Message>& expected)
{
    Require(engine.headCount() == expected.size(), "head count");
    Require(reports.size() == expected.size(), "every message ends once");
    uint32_t recovered = 0;
    for (uint32_t i = 0; i < expected.size(); ++i) {
        const std::vector<unsigned char>* written = files.Find(MessagePath(i));
        Require(written != nullptr, "a message file is missing");
        Require(*written == expected[i].data, "message bytes differ from the model");
        const MessageReport& report = reports[i];
        Require(report.index == i && report.head == engine.heads()[i], "report of another message");
        Require(report.outcome == (expected[i].complete ? MessageOutcome::Complete : MessageOutcome::ChainBroken),
            "incomplete messages");
        Require(report.bytes == written->size() && report.error == FileError::None, "bytes stored");
        recovered += expected[i].complete ? 1 : 0;
    }
    Require(engine.recoveredCount() == recovered, "recovered count");
}

inline void RequireUntouched(const MemoryFiles& files, const std::vector<unsigned char>& mailbox, size_t messages)
{
    Require(files.OpenCount() == 0, "a file is left open");
    Require(!files.inputOpenedForWriting, "the mailbox was opened for writing");
    const std::vector<unsigned char>* now = files.Find(kMailbox);
    Require(now != nullptr && *now == mailbox, "the mailbox changed");
    for (const std::string& path : files.Paths()) {
        bool message = path.rfind(kFolder + "/mail_", 0) == 0 && path.size() > 13
            && path.compare(path.size() - 4, 4, ".eml") == 0;
        Require(path == kMailbox || message, "a file other than the messages appeared");
    }
    Require(files.Paths().size() <= messages + 1, "more files than messages");
}

} // namespace vantrel::fuzz
