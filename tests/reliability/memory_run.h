#pragma once

#include "engine/cdbx.h"
#include "support/memory_files.h"
#include "reliability/recovery_model.h"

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

// One engine on a memory file system that holds `mailbox` as box.dbx.
struct MemoryRun {
    explicit MemoryRun(const std::vector<unsigned char>& mailbox)
        : bytes(mailbox)
    {
        files.AddFile(kMailboxPath, mailbox);
        engine = CDbx::Create(files);
        if (engine) {
            engine->outputFolder = kOutFolder;
        }
    }

    void Scan() { engine->ScanFile(kMailboxPath); }
    void Analyse()
    {
        engine->SortLinks();
        engine->FindChainHeads();
    }
    int Extract() { return engine->RecoverAll(kMailboxPath); }
    void All()
    {
        Scan();
        Analyse();
        Extract();
    }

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
    std::unique_ptr<CDbx> engine;
};

inline std::string Text(const model::Bytes& bytes)
{
    return {bytes.begin(), bytes.end()};
}

} // namespace vantrel::testing
