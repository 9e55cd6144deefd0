#pragma once

// What every fuzz run demands of the engine besides not crashing: it agrees with the plain
// model of a recovery, leaves the mailbox as it was, closes every file, and writes nothing
// but its message files.

#include "engine/cdbx.h"
#include "support/memory_files.h"
#include "reliability/recovery_model.h"

#include <cstdio>
#include <cstdlib>

namespace vantrel::fuzz {

inline const std::string kMailbox = "box.dbx";
inline const std::string kFolder = "out";

// Allocating the engine's 64 MiB of tables costs far more under ASan than a whole run on
// a small input, so one engine serves every input, set back to the state of a new one.
// Its file layer is emptied and holds only `mailbox`.
inline CDbx& FreshEngine(MemoryFiles*& files, const std::vector<unsigned char>& mailbox)
{
    static MemoryFiles memory;
    static std::unique_ptr<CDbx> engine = CDbx::Create(memory);
    if (!engine) {
        std::abort();
    }
    memory = MemoryFiles();
    memory.AddFile(kMailbox, mailbox);
    files = &memory;
    engine->chunkCount = 0;
    engine->headCount = 0;
    engine->heads.clear();
    engine->recoveredCount = 0;
    engine->tablesFull = false;
    engine->incompleteMessages.clear();
    engine->fileSizeLow = engine->fileSizeHigh = engine->lastWindow = 0;
    engine->outputFolder = kFolder;
    engine->stopToken = {};
    return *engine;
}

inline void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

// The message files against the model's messages, one per head, in order.
inline void RequireMessages(const CDbx& engine, const MemoryFiles& files, const std::vector<model::Message>& expected)
{
    Require(engine.headCount == expected.size(), "head count");
    uint32_t recovered = 0;
    for (uint32_t i = 0; i < expected.size(); ++i) {
        const std::vector<unsigned char>* written = files.Find(kFolder + "/" + MessageFileName(i));
        Require(written != nullptr, "a message file is missing");
        Require(*written == expected[i].data, "message bytes differ from the model");
        recovered += expected[i].complete ? 1 : 0;
    }
    Require(engine.recoveredCount == recovered, "recovered count");
    Require(engine.incompleteMessages.size() == expected.size() - recovered, "incomplete messages");
}

inline void RequireUntouched(const MemoryFiles& files, const std::vector<unsigned char>& mailbox, size_t messages)
{
    Require(files.OpenCount() == 0, "a file is left open");
    Require(!files.inputOpenedForWriting, "the mailbox was opened for writing");
    const std::vector<unsigned char>* now = files.Find(kMailbox);
    Require(now != nullptr && *now == mailbox, "the mailbox changed");
    for (const std::string& path : files.Paths()) {
        bool message = path.rfind(kFolder + "/mail_", 0) == 0 && path.size() > 13 &&
                       path.compare(path.size() - 4, 4, ".eml") == 0;
        Require(path == kMailbox || message, "a file other than the messages appeared");
    }
    Require(files.Paths().size() <= messages + 1, "more files than messages");
}

} // namespace vantrel::fuzz
