// Opening and closing the mailbox and message files, and the engine's own lifecycle.
#include "engine/cdbx.h"
#include "engine/eml_sink.h"
#include "engine/io_buffer.h"
#include "support/case_name.h"
#include "support/held_file.h"
#include "support/mailbox_builder.h"
#include "support/platform.h"

#include <gtest/gtest.h>

#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    // The process has other files open too, so the number means something only when compared with
    // one taken earlier in the same test.
    size_t OpenDescriptors()
    {
        return OpenHandles();
    }

    // The system's copy into a read buffer is several times slower off a page boundary.
    TEST(IoBytes, BeginOnAPageBoundaryWhateverTheirSizeAndGrowth)
    {
        // The odd sizes matter: an allocation of 1 or 528 bytes would not fall on a page boundary
        // by itself except by chance.
        for (size_t size : { size_t { 1 }, size_t { 528 }, size_t { 262'168 } }) {
            IoBytes bytes(size);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes.data()) % 4096, 0u) << size;
            // More than triples the size, for example 528 to 1,601, so the storage has to grow and
            // the new place must lie on a boundary as well.
            bytes.resize(size * 3 + 17);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes.data()) % 4096, 0u) << size * 3 + 17;
        }
    }

    TEST(EngineLifecycle, ANewEngineHoldsNothing)
    {
        std::unique_ptr<CDbx> engine = CDbx::Create();
        ASSERT_TRUE(engine);
        EXPECT_EQ(engine->chunkCount(), 0u);
        EXPECT_EQ(engine->headCount(), 0u);
        EXPECT_EQ(engine->recoveredCount(), 0u);
        EXPECT_EQ(engine->fileSize(), 0u);
        EXPECT_FALSE(engine->tablesFull());
        FileStamp stamp;
        // With no mailbox open the call reports failure by its return value, so callers must check
        // it before they use the stamp.
        EXPECT_FALSE(engine->InputStamp(&stamp)) << "no mailbox is open";
    }

    TEST(EngineLifecycle, ClosingTwiceReleasesTheFileOnce)
    {
        TempFolder folder;
        WriteFile(folder / "box.dbx", { 1, 2, 3 });
        std::unique_ptr<CDbx> engine = CDbx::Create();
        // Taken once the engine exists, so the later comparison covers what opening and closing
        // the mailbox does and nothing else.
        size_t before = OpenDescriptors();
        ASSERT_TRUE(engine->OpenInput((folder / "box.dbx").string()));
        engine->CloseInput();
        EXPECT_EQ(OpenDescriptors(), before);
        // A descriptor opened now may reuse the number; a second close must leave it alone.
        intptr_t other = OpenPlain(folder / "box.dbx");
        // The engine must have forgotten its handle at the first close, or this call would close
        // the file just opened under the same number.
        engine->CloseInput();
        EXPECT_TRUE(IsOpen(other));
        ClosePlain(other);
    }

    TEST(EngineLifecycle, DestroyingTheEngineAndTheSinkClosesTheirFiles)
    {
        TempFolder folder;
        WriteFile(folder / "box.dbx", { 1, 2, 3 });
        // Taken before either object is made, so anything they keep open beyond their own lives
        // shows at the end.
        size_t before = OpenDescriptors();
        std::unique_ptr<CDbx> engine = CDbx::Create();
        auto sink = std::make_unique<EmlFileSink>(PlatformFiles(), folder.Path().string());
        FileError error = FileError::None;
        ASSERT_TRUE(engine->OpenInput((folder / "box.dbx").string()));
        ASSERT_TRUE(sink->Begin(0, 0, &error));
        // One for the mailbox and one for the message that was begun.
        EXPECT_EQ(OpenDescriptors(), before + 2);
        engine.reset();
        // The message was begun and never ended, so its file is closed by the sink's destructor
        // alone.
        sink.reset();
        EXPECT_EQ(OpenDescriptors(), before);
    }

    TEST(OpenInput, GivesTheSizeAndHoldsTheMailbox)
    {
        TempFolder folder;
        // A size given here, so that both the engine's size and the stamp can be checked against
        // the same 40,000.
        MailboxBuilder mailbox(40'000);
        mailbox.Save(folder / "box.dbx");
        std::unique_ptr<CDbx> engine = CDbx::Create();
        ASSERT_TRUE(engine->OpenInput((folder / "box.dbx").string()));
        EXPECT_EQ(engine->fileSize(), 40'000u);
        EXPECT_TRUE(engine->HasSignature());
        FileStamp stamp;
        ASSERT_TRUE(engine->InputStamp(&stamp));
        EXPECT_EQ(stamp.size, 40'000u);
    }

    struct RefusedInput {
        // Also selects what the test puts under the path. "Missing" matches no branch there, so
        // nothing is created and the open finds no file.
        const char* name;
        FileError error;
    };

    class OpenInputRefuses : public ::testing::TestWithParam<RefusedInput> { };

    TEST_P(OpenInputRefuses, SaysWhyAndHoldsNothing)
    {
        TempFolder folder;
        fs::path path = folder / "box.dbx";
        std::string kind = GetParam().name;
        // Declared outside the branches so that the hold lasts until the test ends and covers the
        // open below.
        std::unique_ptr<HeldFile> holder;
        if (kind == "Folder") {
            fs::create_directory(path);
        } else if (kind == "HeldElsewhere") {
            WriteFile(path, { 1, 2, 3 });
            holder = std::make_unique<HeldFile>(path);
            ASSERT_TRUE(holder->Held());
        } else if (kind == "Fifo" && !MakeFifo(path)) {
            GTEST_SKIP() << Missing(Feature::Fifo);
        }
        std::unique_ptr<CDbx> engine = CDbx::Create();
        FileError error = FileError::None;
        // Taken after the holder has opened the file, so its handle is not mistaken for one the
        // engine leaked.
        size_t before = OpenDescriptors();
        EXPECT_FALSE(engine->OpenInput(path.string(), &error));
        EXPECT_EQ(error, GetParam().error);
        EXPECT_EQ(OpenDescriptors(), before);
        FileStamp stamp;
        // A refused open leaves the engine as it was when new: no mailbox, so no stamp.
        EXPECT_FALSE(engine->InputStamp(&stamp));
    }

    INSTANTIATE_TEST_SUITE_P(Inputs, OpenInputRefuses,
        ::testing::Values(RefusedInput { "Missing", FileError::NotFound },
            RefusedInput { "Folder", FileError::IsFolder }, RefusedInput { "HeldElsewhere", FileError::InUse },
            RefusedInput { "Fifo", FileError::NotRegularFile }),
        CaseName());

    // Both engines live in one process, so the hold has to work between two opens of the same
    // process, not just between programs. The refused engine can be used again once the first has
    // let go.
    TEST(OpenInput, ASecondOpenFailsWhileTheEngineHoldsTheMailbox)
    {
        TempFolder folder;
        WriteFile(folder / "box.dbx", { 1, 2, 3 });
        std::unique_ptr<CDbx> engine = CDbx::Create();
        ASSERT_TRUE(engine->OpenInput((folder / "box.dbx").string()));
        std::unique_ptr<CDbx> other = CDbx::Create();
        EXPECT_FALSE(other->OpenInput((folder / "box.dbx").string()));
        engine->CloseInput();
        EXPECT_TRUE(other->OpenInput((folder / "box.dbx").string()));
    }

    // The viewer reads messages again while the mail client may use the mailbox: a shared open
    // holds nothing, sees the file's changes, and still refuses what is no plain file.
    TEST(OpenShared, LetsOthersInAndNoticesTheirChanges)
    {
        TempFolder folder;
        fs::path path = folder / "box.dbx";
        WriteFile(path, { 1, 2, 3 });
        FileApi& files = PlatformFiles();
        uint64_t size = 0;
        FileHandle first = files.OpenShared(path.string(), &size, nullptr);
        ASSERT_NE(first, kInvalidHandle);
        EXPECT_EQ(size, 3u);
        // A second shared open succeeds while the first is still there, unlike the engine's own
        // open of a mailbox.
        FileHandle second = files.OpenShared(path.string(), &size, nullptr);
        EXPECT_NE(second, kInvalidHandle);
        FileStamp before;
        ASSERT_TRUE(files.Stamp(first, &before));
        {
            // An ordinary writer gets in while both shared handles are open, which a hold would
            // prevent.
            std::ofstream append(path, std::ios::binary | std::ios::app);
            append << "more";
        }
        FileStamp after;
        ASSERT_TRUE(files.Stamp(first, &after));
        // 3 bytes and the 4 of "more", seen through the handle opened before the change, so a
        // reader need not open the file again to notice it.
        EXPECT_EQ(after.size, 7u);
        EXPECT_NE(after, before);
        files.Close(second);
        files.Close(first);

        FileError error = FileError::None;
        fs::create_directory(folder / "folder.dbx");
        EXPECT_EQ(files.OpenShared((folder / "folder.dbx").string(), &size, &error), kInvalidHandle);
        EXPECT_EQ(error, FileError::IsFolder);
        EXPECT_EQ(files.OpenShared((folder / "missing.dbx").string(), &size, &error), kInvalidHandle);
        EXPECT_EQ(error, FileError::NotFound);
    }

    TEST(OpenOutput, ReplacesAnExistingFile)
    {
        TempFolder folder;
        WriteFile(folder / "mail_0.eml", std::vector<unsigned char>(100, 'x'));
        FileError error = FileError::None;
        FileHandle file = PlatformFiles().OpenOutput((folder / "mail_0.eml").string(), OutputMode::Replace, &error);
        ASSERT_NE(file, kInvalidHandle);
        PlatformFiles().Close(file);
        // Nothing was written between open and close, so the old 100 bytes are gone through the
        // replacement alone.
        EXPECT_EQ(fs::file_size(folder / "mail_0.eml"), 0u);
    }

    // A second name of a file (a hard link) under an output's name is replaced by a file of
    // its own: what the other name leads to keeps its bytes.
    TEST(OpenOutput, ReplacingNeverWritesThroughAHardLink)
    {
        TempFolder folder;
        WriteFile(folder / "outside.txt", { 'm', 'i', 'n', 'e' });
        std::error_code linked;
        fs::create_hard_link(folder / "outside.txt", folder / "mail_0.eml", linked);
        // Not each file system has hard links; the error code form reports that without throwing,
        // and the test is skipped.
        if (linked) {
            GTEST_SKIP() << "no hard link can be made here: " << linked.message();
        }
        FileError error = FileError::None;
        FileHandle file = PlatformFiles().OpenOutput((folder / "mail_0.eml").string(), OutputMode::Replace, &error);
        ASSERT_NE(file, kInvalidHandle);
        uint32_t written = 0;
        EXPECT_TRUE(PlatformFiles().Write(file, "new", 3, &written, &error));
        PlatformFiles().Close(file);
        // Emptying and rewriting the old file in place would change outside.txt too, since both
        // names lead to the same bytes.
        EXPECT_EQ(ReadFile(folder / "outside.txt"), "mine");
        EXPECT_EQ(ReadFile(folder / "mail_0.eml"), "new");
        // Just the two names: whatever the replacement used on its way must be gone once the file
        // is closed.
        EXPECT_EQ(folder.List(), (std::vector<std::string> { "mail_0.eml", "outside.txt" }));
    }

    // A file being replaced that is taken back (a second Ctrl-C) leaves the old one as it was,
    // and nothing else behind.
    TEST(OpenOutput, TakingBackAReplacementLeavesTheOldFile)
    {
        TempFolder folder;
        std::string path = (folder / "mail_0.eml").string();
        WriteFile(path, { 'o', 'l', 'd' });
        FileError error = FileError::None;
        FileHandle file = PlatformFiles().OpenOutput(path, OutputMode::Replace, &error);
        ASSERT_NE(file, kInvalidHandle);
        uint32_t written = 0;
        EXPECT_TRUE(PlatformFiles().Write(file, "partial", 7, &written, &error));
        // Taken back while the file is still open; the handle stays the caller's and is closed
        // afterwards as usual.
        EXPECT_TRUE(PlatformFiles().TakeBack(file, path, 0));
        PlatformFiles().Close(file);
        EXPECT_EQ(folder.List(), std::vector<std::string> { "mail_0.eml" });
        // The seven bytes already written must not have reached the old file, so the replacement
        // may not touch it before it is finished.
        EXPECT_EQ(ReadFile(path), "old");
    }

    struct RefusedOutput {
        // Used as the test's name and also compared with "HeldElsewhere", so renaming that row
        // would drop its hold without a compile error.
        const char* name;
        bool (*prepare)(const fs::path& file); // false when this platform cannot make it
        FileError error;
        // What the platform must offer for the row, used for the skip message when prepare returns
        // false. Rows that work everywhere leave it out.
        Feature needs = Feature::None;
    };

    class OpenOutputRefuses : public ::testing::TestWithParam<RefusedOutput> { };

    // The refused file keeps every byte it had: nothing is emptied before the open succeeds.
    TEST_P(OpenOutputRefuses, SaysWhyAndKeepsTheFile)
    {
        TempFolder folder;
        fs::path file = folder / "mail_0.eml";
        if (!GetParam().prepare(file)) {
            GTEST_SKIP() << Missing(GetParam().needs);
        }
        // This check follows a link, so for the link row it reads the file behind it: that "keep"
        // has to survive, too. For a folder or a FIFO there is nothing to read and the text stays
        // empty.
        std::string before = fs::is_regular_file(file) ? ReadFile(file) : "";
        std::unique_ptr<HeldFile> holder;
        if (std::string(GetParam().name) == "HeldElsewhere") {
            // Taken only after the old text was read, since the hold may keep others from reading
            // the file.
            holder = std::make_unique<HeldFile>(file);
            ASSERT_TRUE(holder->Held());
        }
        FileError error = FileError::None;
        EXPECT_EQ(PlatformFiles().OpenOutput(file.string(), OutputMode::Replace, &error), kInvalidHandle);
        EXPECT_EQ(error, GetParam().error);
        holder.reset(); // a file held without sharing cannot be read back meanwhile
        if (fs::is_regular_file(file)) {
            EXPECT_EQ(ReadFile(file), before);
        }
    }

    // Each prepare function puts its obstacle under the output's name. ReadOnly writes the text
    // before it takes the write permission away, as it could not do so after. HeldElsewhere makes
    // just a plain file: the hold has to last longer than the function, so the test takes it. The
    // link row puts its target beside the link, where the test can read it back.
    INSTANTIATE_TEST_SUITE_P(Outputs, OpenOutputRefuses,
        ::testing::Values(RefusedOutput { "ReadOnly",
                              [](const fs::path& f) {
                                  WriteFile(f, { 'k', 'e', 'e', 'p' });
                                  fs::permissions(f, fs::perms::owner_read | fs::perms::group_read);
                                  return true;
                              },
                              FileError::ReadOnly },
            RefusedOutput { "HeldElsewhere",
                [](const fs::path& f) {
                    WriteFile(f, { 'k', 'e', 'e', 'p' });
                    return true;
                },
                FileError::InUse },
            RefusedOutput { "LinkToAFileElsewhere",
                [](const fs::path& f) {
                    WriteFile(f.parent_path() / "outside.txt", { 'k', 'e', 'e', 'p' });
                    return MakeLink(f.parent_path() / "outside.txt", f);
                },
                FileError::IsLink, Feature::Links },
            RefusedOutput { "Folder", [](const fs::path& f) { return fs::create_directory(f); }, FileError::IsFolder },
            RefusedOutput {
                "Fifo", [](const fs::path& f) { return MakeFifo(f); }, FileError::NotRegularFile, Feature::Fifo }),
        CaseName());

    // Whatever stands under the name stays as it was; a plain file is named as being in the way.
    TEST_P(OpenOutputRefuses, CreateNewLeavesWhatIsThere)
    {
        TempFolder folder;
        fs::path file = folder / "mail_0.eml";
        if (!GetParam().prepare(file)) {
            GTEST_SKIP() << Missing(GetParam().needs);
        }
        // Looks at the name itself and not at what a link leads to, so here the link row counts as
        // no plain file and its target is not compared.
        std::string before = fs::is_regular_file(fs::symlink_status(file)) ? ReadFile(file) : "";
        FileError error = FileError::None;
        EXPECT_EQ(PlatformFiles().OpenOutput(file.string(), OutputMode::CreateNew, &error), kInvalidHandle);
        // Only that there is an error: the row's own error is the one for Replace, and CreateNew
        // may give another. The HeldElsewhere row, for one, is not held here and is simply a file
        // in the way.
        EXPECT_NE(error, FileError::None);
        if (fs::is_regular_file(fs::symlink_status(file))) {
            EXPECT_EQ(ReadFile(file), before);
        }
    }

    TEST(OpenOutput, CreateNewRefusesAPlainFileAsInTheWay)
    {
        TempFolder folder;
        WriteFile(folder / "mine.txt", { 'k', 'e', 'e', 'p' });
        FileError error = FileError::None;
        EXPECT_EQ(
            PlatformFiles().OpenOutput((folder / "mine.txt").string(), OutputMode::CreateNew, &error), kInvalidHandle);
        EXPECT_EQ(error, FileError::Exists);
        EXPECT_EQ(ReadFile(folder / "mine.txt"), "keep");
        // The same mode and folder with a free name succeeds, which shows that it was the existing
        // file that caused the refusal.
        FileHandle fresh = PlatformFiles().OpenOutput((folder / "new.txt").string(), OutputMode::CreateNew, &error);
        ASSERT_NE(fresh, kInvalidHandle);
        PlatformFiles().Close(fresh);
    }

#ifndef _WIN32
    // A new file that the umask leaves without a write bit is refused as any read-only file
    // is, also beside a folder where new files came out writable.
    TEST(OpenOutput, CreateNewRefusesAFileTheUmaskMadeReadOnly)
    {
        TempFolder folder;
        fs::create_directory(folder / "later");
        FileError error = FileError::None;
        // Made under the ordinary umask and expected to succeed, so the refusal that follows
        // cannot be put down to the place or the mode.
        FileHandle first = PlatformFiles().OpenOutput((folder / "first.eml").string(), OutputMode::CreateNew, &error);
        ASSERT_NE(first, kInvalidHandle);
        PlatformFiles().Close(first);
        // Takes the write bit from owner, group and others: a file asked for with 0666 comes out
        // as 0444. The umask belongs to the whole process, so files made by other threads
        // meanwhile would be affected.
        mode_t before = umask(0222);
        FileHandle second
            = PlatformFiles().OpenOutput((folder / "later" / "second.eml").string(), OutputMode::CreateNew, &error);
        // Put back before the checks, so that the later tests create their files as usual whatever
        // the outcome here.
        umask(before);
        EXPECT_EQ(second, kInvalidHandle);
        EXPECT_EQ(error, FileError::ReadOnly);
    }
#endif

    TEST(OpenOutput, FolderMissingMeansNoFileAppears)
    {
        TempFolder folder;
        FileError error = FileError::None;
        // The parent folder is not created on the way; a caller has to make the output folder
        // first.
        EXPECT_EQ(PlatformFiles().OpenOutput((folder / "absent" / "mail_0.eml").string(), OutputMode::Replace, &error),
            kInvalidHandle);
        EXPECT_EQ(error, FileError::NotFound);
        // Neither the folder "absent" nor a file under another name is left behind by the failed
        // open.
        EXPECT_TRUE(folder.List().empty());
    }

    TEST(EngineLifecycle, CreateFailsCleanlyWhenTheTablesCannotBeHad)
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "sanitizers reserve address space of their own; an address-space limit proves nothing";
#else
        // Where the address space cannot be limited, the reason is given as text and the test
        // skipped; an empty text means that it can run.
        if (std::string missing = Missing(Feature::AddressLimit); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        // In a child process with too little address space for 64 MiB of tables.
        int refused = CreateEngineWithLittleAddressSpace();
        // Keeps a crash apart from a wrong answer: -1 means that the child did not end properly, 1
        // that Create gave up and reported it.
        ASSERT_NE(refused, -1) << "the child crashed instead of failing cleanly";
        EXPECT_EQ(refused, 1);
#endif
    }

} // namespace
} // namespace vantrel::testing
