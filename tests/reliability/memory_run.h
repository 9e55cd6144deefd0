#pragma once

#include "engine/eml_sink.h"
#include "engine/recovery_run.h"
#include "reliability/recovery_model.h"
#include "support/memory_files.h"
#include "support/recording_owner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vantrel::testing {

inline const std::string kMailboxPath = "box.dbx";
inline const std::string kOutFolder = "out";

inline std::string OutPath(uint32_t index)
{
    return kOutFolder + "/" + MessageFileName(index);
}

// Keeps every message's report, and passes the progress on to `progress` when one is set.
class MessageLog final : public RunObserver {
public:
    void MessageEnded(const MessageReport& report) override { messages.push_back(report); }
    void SetProgressRange(int min, int max) override
    {
        if (progress != nullptr) {
            progress->SetProgressRange(min, max);
        }
    }
    void SetProgressPos(int pos) override
    {
        if (progress != nullptr) {
            progress->SetProgressPos(pos);
        }
    }

    std::vector<uint32_t> Incomplete() const { return IncompleteIndexes(messages); }

    IDbxOwner* progress = nullptr;
    std::vector<MessageReport> messages;
};

// A memory file system that holds `mailbox` as box.dbx, and an engine on it. Scan, Analyse
// and Extract drive the engine's own steps one by one (the mailbox stays open from Scan to
// the end of Extract); All is a whole run through the one run call.
struct MemoryRun {
    explicit MemoryRun(const std::vector<unsigned char>& mailbox)
        : bytes(mailbox)
    {
        files.AddFile(kMailboxPath, mailbox);
        engine = CDbx::Create(files);
        if (engine) {
            engine->SetOwner(&log);
        }
    }

    void Scan() { engine->ScanFile(kMailboxPath); }
    void Analyse()
    {
        engine->SortLinks();
        engine->FindChainHeads();
    }
    void Extract()
    {
        EmlFileSink sink(files, kOutFolder);
        engine->RecoverAll(sink);
        engine->CloseInput();
    }
    RunResult All(std::stop_token stop = {})
    {
        result = recovery.Run({ kMailboxPath, kOutFolder }, log, std::move(stop));
        return result;
    }

    // The engine that ran last: the whole run's, or the one driven step by step.
    const CDbx& Engine() const { return recovery.Engine() != nullptr ? *recovery.Engine() : *engine; }
    std::vector<uint32_t> Incomplete() const { return log.Incomplete(); }

    // Reads made so far: a fault set up now with this number + 1 hits the next read.
    uint64_t Reads() const { return Count(FileOp::Read); }
    uint64_t Count(FileOp op) const
    {
        uint64_t n = 0;
        for (const FileEvent& event : files.events) {
            n += event.op == op ? 1 : 0;
        }
        return n;
    }

    // The written message, or "(missing)" when no such file exists.
    std::string Message(uint32_t index) const
    {
        const std::vector<unsigned char>* file = files.Find(OutPath(index));
        return file ? std::string(file->begin(), file->end()) : "(missing)";
    }

    // What every run promises whatever failed: every file closed, the mailbox unchanged
    // and never opened for writing.
    void ExpectMailboxSafe() const
    {
        EXPECT_EQ(files.OpenCount(), 0u);
        EXPECT_FALSE(files.inputOpenedForWriting);
        const std::vector<unsigned char>* now = files.Find(kMailboxPath);
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(*now == bytes) << "the mailbox changed";
    }

    std::vector<unsigned char> bytes;
    MemoryFiles files;
    MessageLog log;
    std::unique_ptr<CDbx> engine;
    RecoveryRun recovery { files };
    RunResult result;
};

inline std::string Text(const model::Bytes& bytes)
{
    return { bytes.begin(), bytes.end() };
}

} // namespace vantrel::testing
