// The memory file layer keeps the platform layer's rules, and each fault hits exactly
// the calls it names; the fault tests rely on both.
#include "support/memory_files.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

    std::vector<unsigned char> Bytes(size_t size)
    {
        std::vector<unsigned char> bytes(size);
        for (size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<unsigned char>(i);
        }
        return bytes;
    }

    // Reads `count` bytes at `offset`: -1 when the read fails, else the number brought.
    int64_t Read(MemoryFiles& files, FileHandle file, uint64_t offset, uint32_t count)
    {
        std::vector<unsigned char> buffer(count);
        uint32_t got = 0;
        // A read at or past the end succeeds and brings 0 bytes, so failure needs a value of its
        // own.
        return files.ReadAt(file, offset, buffer.data(), count, &got) ? int64_t { got } : -1;
    }

    // results[i] belongs to reads[i]: the bytes brought, or -1 for a failed read.
    struct ReadCase {
        const char* name;
        FileFaults faults;
        std::vector<std::pair<uint64_t, uint32_t>> reads; // offset, count
        std::vector<int64_t> results;
    };

    // Starts from the defaults and lets `set` change a few fields, so that a case can be written
    // as one expression. The lambdas must capture nothing, or they would not convert to the
    // function pointer.
    FileFaults Faults(void (*set)(FileFaults&))
    {
        FileFaults faults;
        set(faults);
        return faults;
    }

    void PrintTo(const ReadCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class ReadFaultTest : public ::testing::TestWithParam<ReadCase> { };

    // Makes the case's reads in order on one open 100-byte file and compares the outcomes as a
    // list, so a fault that comes too early or lasts too long shows.
    TEST_P(ReadFaultTest, FaultHitsExactlyTheReadsItNames)
    {
        MemoryFiles files;
        files.AddFile("f", Bytes(100));
        files.faults = GetParam().faults;
        uint64_t size = 0;
        FileError error = FileError::None;
        FileHandle file = files.OpenInput("f", &size, &error);
        ASSERT_NE(file, kInvalidHandle);
        std::vector<int64_t> results;
        for (auto [offset, count] : GetParam().reads) {
            results.push_back(Read(files, file, offset, count));
        }
        EXPECT_EQ(results, GetParam().results);
    }

    // Without faults only the file's end limits a read: 10 bytes at 95 bring 5, and at 100 none. A
    // bad offset of 50 fails each read whose range covers it, however often: 50 bytes from 0 end
    // at 49 and succeed, 51 fail.
    INSTANTIATE_TEST_SUITE_P(Faults, ReadFaultTest,
        ::testing::Values(ReadCase { "None", {}, { { 0, 10 }, { 95, 10 }, { 100, 10 }, { 500, 1 } }, { 10, 5, 0, 0 } },
            ReadCase { "SecondAndThird", Faults([](FileFaults& f) {
                          // Reads count from 1: two failures from the second on hit reads 2 and 3,
                          // and the fourth works again.
                          f.failReadsFrom = 2;
                          f.failReadCount = 2;
                      }),
                { { 0, 10 }, { 0, 10 }, { 0, 10 }, { 0, 10 } }, { 10, -1, -1, 10 } },
            ReadCase { "Forever", Faults([](FileFaults& f) {
                          f.failReadsFrom = 2;
                          f.failReadCount = FileFaults::kForever;
                      }),
                { { 0, 10 }, { 0, 10 }, { 0, 10 } }, { 10, -1, -1 } },
            ReadCase { "CoveringOffset50", Faults([](FileFaults& f) { f.badOffset = 50; }),
                { { 0, 50 }, { 0, 51 }, { 50, 1 }, { 51, 10 }, { 40, 20 }, { 50, 1 } }, { 50, -1, -1, 10, -1, -1 } },
            ReadCase { "SecondShort", Faults([](FileFaults& f) {
                          // The second read succeeds with 3 of its 10 bytes. The fourth brings 2
                          // for another reason: the file ends at 100, two bytes after 98.
                          f.shortRead = 2;
                          f.shortReadBytes = 3;
                      }),
                { { 0, 10 }, { 0, 10 }, { 0, 10 }, { 98, 10 } }, { 10, 3, 10, 2 } }),
        [](const auto& test) { return std::string(test.param.name); });

    TEST(MemoryFiles, FullDiskStoresWhatFitsAndSaysSo)
    {
        for (bool reportSuccess : { false, true }) {
            MemoryFiles files;
            // Of 6 bytes the first write takes 4, the second stores 2 of its 4, and the third
            // none.
            files.faults.diskSpace = 6;
            // With this set a short write still returns true and leaves the error at None, so only
            // `written` tells the caller that bytes are missing.
            files.faults.shortWriteSucceeds = reportSuccess;
            FileError error = FileError::None;
            FileHandle out = files.OpenOutput("o", OutputMode::Replace, &error);
            uint32_t written = 0;
            EXPECT_TRUE(files.Write(out, "abcd", 4, &written, &error));
            EXPECT_EQ(files.Write(out, "efgh", 4, &written, &error), reportSuccess);
            EXPECT_EQ(written, 2u);
            EXPECT_EQ(error, reportSuccess ? FileError::None : FileError::NoSpace);
            EXPECT_EQ(files.Write(out, "ijkl", 4, &written, &error), reportSuccess);
            EXPECT_EQ(written, 0u);
            files.Close(out);
            EXPECT_EQ(*files.Find("o"), (std::vector<unsigned char> { 'a', 'b', 'c', 'd', 'e', 'f' }));
        }
    }

    TEST(MemoryFiles, NumberedAndNamedWriteFaultsStoreNothing)
    {
        MemoryFiles files;
        files.faults.failWrite = 2;
        files.faults.failWritesTo = { "bad" };
        FileError error = FileError::None;
        FileHandle out = files.OpenOutput("o", OutputMode::Replace, &error);
        FileHandle bad = files.OpenOutput("bad", OutputMode::Replace, &error);
        // Not 0 at the start, so the 0 expected after the failed write must have been stored by a
        // call.
        uint32_t written = 9;
        EXPECT_TRUE(files.Write(out, "ab", 2, &written, &error));
        EXPECT_FALSE(files.Write(out, "cd", 2, &written, &error));
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(error, FileError::Io);
        // The file named in the faults opens normally; it is the write that fails.
        EXPECT_FALSE(files.Write(bad, "ef", 2, &written, &error));
        EXPECT_TRUE(files.Write(out, "gh", 2, &written, &error));
        // Looked up while the output is still open: a new file shows its bytes at once. The failed
        // "cd" leaves no gap between the writes around it.
        EXPECT_EQ(*files.Find("o"), (std::vector<unsigned char> { 'a', 'b', 'g', 'h' }));
        EXPECT_TRUE(files.Find("bad")->empty());
    }

    TEST(MemoryFiles, OpensHoldTheFileWithoutSharingAndNoteWritesToInputs)
    {
        MemoryFiles files;
        files.AddFile("box", Bytes(10));
        uint64_t size = 0;
        FileError error = FileError::None;
        EXPECT_EQ(files.OpenInput("missing", &size, &error), kInvalidHandle);
        EXPECT_EQ(error, FileError::NotFound);
        FileHandle in = files.OpenInput("box", &size, &error);
        ASSERT_NE(in, kInvalidHandle);
        EXPECT_EQ(size, 10u);
        EXPECT_EQ(files.OpenInput("box", &size, &error), kInvalidHandle) << "held without sharing";
        EXPECT_EQ(files.OpenOutput("box", OutputMode::Replace, &error), kInvalidHandle);
        EXPECT_EQ(error, FileError::InUse);
        uint32_t written = 0;
        EXPECT_FALSE(files.Write(in, "x", 1, &written, &error)) << "an input handle cannot write";
        files.Close(in);
        EXPECT_EQ(Read(files, in, 0, 1), -1) << "a closed handle cannot read";
        // Neither the refused open nor the refused write raises the flag; the successful open
        // below does. MemoryRun's ExpectMailboxSafe relies on it.
        EXPECT_FALSE(files.inputOpenedForWriting);
        FileHandle out = files.OpenOutput("box", OutputMode::Replace, &error);
        EXPECT_NE(out, kInvalidHandle);
        EXPECT_TRUE(files.inputOpenedForWriting);
        EXPECT_EQ(files.Find("box")->size(), 10u) << "the old file stays until the new one is closed";
        files.Close(out);
        EXPECT_TRUE(files.Find("box")->empty()) << "an output replaces the old file";
        EXPECT_EQ(files.Paths(), std::vector<std::string> { "box" });
    }

    TEST(MemoryFiles, OpenFaultsAndTheCallHook)
    {
        MemoryFiles files;
        files.AddFile("box", Bytes(10));
        files.faults.failInputOpen = 2;
        files.faults.failOutputOpen = { "no" };
        std::vector<uint64_t> calls;
        files.onCall = [&](uint64_t call) { calls.push_back(call); };
        uint64_t size = 0;
        FileError error = FileError::None;
        FileHandle first = files.OpenInput("box", &size, &error);
        EXPECT_NE(first, kInvalidHandle);
        // Closed first, because a second open of a held file would be refused even without the
        // fault.
        files.Close(first);
        EXPECT_EQ(files.OpenInput("box", &size, &error), kInvalidHandle);
        EXPECT_EQ(files.OpenOutput("no", OutputMode::Replace, &error), kInvalidHandle);
        EXPECT_EQ(files.Find("no"), nullptr);
        // Opens and closes are numbered alike from 1, and failed calls count too: open, close,
        // failed input open, failed output open. AddFile is not counted.
        EXPECT_EQ(calls, (std::vector<uint64_t> { 1, 2, 3, 4 }));
        EXPECT_EQ(files.events.size(), 4u);
        EXPECT_EQ(files.OpenCount(), 0u);
    }

} // namespace
} // namespace vantrel
