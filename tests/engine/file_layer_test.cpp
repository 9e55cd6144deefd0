// Opening and closing the mailbox and message files, and the engine's own lifecycle.
#include "engine/cdbx.h"
#include "support/case_name.h"
#include "support/mailbox_builder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    // Another program's hold on a file: an open descriptor with an exclusive lock.
    class Holder {
    public:
        explicit Holder(const fs::path& path)
            : fd_(open(path.c_str(), O_RDONLY))
        {
            EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
        }
        ~Holder() { close(fd_); }

    private:
        int fd_;
    };

    bool IsOpenDescriptor(int fd)
    {
        return fcntl(fd, F_GETFD) != -1;
    }

    TEST(EngineLifecycle, ANewEngineHoldsNothing)
    {
        std::unique_ptr<CDbx> engine = CDbx::Create();
        ASSERT_TRUE(engine);
        EXPECT_EQ(engine->chunkCount, 0u);
        EXPECT_EQ(engine->headCount, 0u);
        EXPECT_EQ(engine->recoveredCount, 0u);
        EXPECT_EQ(engine->inputFile, kInvalidHandle);
        EXPECT_EQ(engine->outputFile, kInvalidHandle);
        EXPECT_FALSE(engine->tablesFull);
    }

    TEST(EngineLifecycle, ClosingTwiceReleasesTheFileOnce)
    {
        TempFolder folder;
        WriteFile(folder / "box.dbx", {1, 2, 3});
        std::unique_ptr<CDbx> engine = CDbx::Create();
        ASSERT_TRUE(engine->OpenInput((folder / "box.dbx").string()));
        int fd = engine->inputFile;
        engine->CloseInput();
        EXPECT_FALSE(IsOpenDescriptor(fd));
        // A descriptor opened now may reuse the number; a second close must leave it alone.
        int other = open((folder / "box.dbx").c_str(), O_RDONLY);
        engine->CloseInput();
        engine->CloseOutput();
        EXPECT_TRUE(IsOpenDescriptor(other));
        close(other);
    }

    TEST(EngineLifecycle, DestroyingAnEngineClosesItsFiles)
    {
        TempFolder folder;
        WriteFile(folder / "box.dbx", {1, 2, 3});
        std::unique_ptr<CDbx> engine = CDbx::Create();
        ASSERT_TRUE(engine->OpenInput((folder / "box.dbx").string()));
        ASSERT_TRUE(engine->OpenOutput((folder / "mail_0.eml").string()));
        int input = engine->inputFile;
        int output = engine->outputFile;
        engine.reset();
        EXPECT_FALSE(IsOpenDescriptor(input));
        EXPECT_FALSE(IsOpenDescriptor(output));
    }

    TEST(OpenInput, GivesTheSizeAndReadsFromTheFirstByte)
    {
        TempFolder folder;
        MailboxBuilder mailbox(40'000);
        mailbox.Save(folder / "box.dbx");
        std::unique_ptr<CDbx> engine = CDbx::Create();
        ASSERT_TRUE(engine->OpenInput((folder / "box.dbx").string()));
        EXPECT_EQ(engine->fileSizeLow, 40'000u);
        EXPECT_EQ(engine->fileSizeHigh, 0u);
        unsigned char first[4];
        uint32_t got = 0;
        ASSERT_TRUE(PlatformFiles().ReadAt(engine->inputFile, 0, first, 4, &got));
        EXPECT_EQ(got, 4u);
        EXPECT_EQ(first[0], 0xCF);
        EXPECT_EQ(first[3], 0xFE);
    }

    struct RefusedInput {
        const char* name;
        int error;
    };

    class OpenInputRefuses : public ::testing::TestWithParam<RefusedInput> {};

    TEST_P(OpenInputRefuses, LeavesTheHandleClosedAndTheSizeAsItWas)
    {
        TempFolder folder;
        fs::path path = folder / "box.dbx";
        std::string kind = GetParam().name;
        std::unique_ptr<Holder> holder;
        if (kind == "Folder") {
            fs::create_directory(path);
        } else if (kind == "HeldElsewhere") {
            WriteFile(path, {1, 2, 3});
            holder = std::make_unique<Holder>(path);
        } else if (kind == "Fifo") {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }
        std::unique_ptr<CDbx> engine = CDbx::Create();
        engine->fileSizeLow = 11;
        engine->fileSizeHigh = 12;
        errno = 0;
        EXPECT_FALSE(engine->OpenInput(path.string()));
        EXPECT_EQ(errno, GetParam().error);
        EXPECT_EQ(engine->inputFile, kInvalidHandle);
        EXPECT_EQ(engine->fileSizeLow, 11u);
        EXPECT_EQ(engine->fileSizeHigh, 12u);
    }

    INSTANTIATE_TEST_SUITE_P(Inputs, OpenInputRefuses,
                             ::testing::Values(RefusedInput{"Missing", ENOENT}, RefusedInput{"Folder", EISDIR},
                                               RefusedInput{"HeldElsewhere", EWOULDBLOCK},
                                               RefusedInput{"Fifo", EINVAL}),
                             CaseName());

    TEST(OpenInput, ASecondOpenFailsWhileTheEngineHoldsTheMailbox)
    {
        TempFolder folder;
        WriteFile(folder / "box.dbx", {1, 2, 3});
        std::unique_ptr<CDbx> engine = CDbx::Create();
        ASSERT_TRUE(engine->OpenInput((folder / "box.dbx").string()));
        std::unique_ptr<CDbx> other = CDbx::Create();
        EXPECT_FALSE(other->OpenInput((folder / "box.dbx").string()));
        engine->CloseInput();
        EXPECT_TRUE(other->OpenInput((folder / "box.dbx").string()));
    }

    TEST(OpenOutput, EmptiesAnExistingFile)
    {
        TempFolder folder;
        WriteFile(folder / "mail_0.eml", std::vector<unsigned char>(100, 'x'));
        std::unique_ptr<CDbx> engine = CDbx::Create();
        EXPECT_TRUE(engine->OpenOutput((folder / "mail_0.eml").string()));
        engine->CloseOutput();
        EXPECT_EQ(fs::file_size(folder / "mail_0.eml"), 0u);
    }

    struct RefusedOutput {
        const char* name;
        void (*prepare)(const fs::path& file);
    };

    class OpenOutputRefuses : public ::testing::TestWithParam<RefusedOutput> {};

    // The refused file keeps every byte it had: nothing is emptied before the open succeeds.
    TEST_P(OpenOutputRefuses, ReturnsFalseAndKeepsTheFile)
    {
        TempFolder folder;
        fs::path file = folder / "mail_0.eml";
        GetParam().prepare(file);
        std::string before = fs::is_regular_file(file) ? ReadFile(file) : "";
        std::unique_ptr<Holder> holder;
        if (std::string(GetParam().name) == "HeldElsewhere") {
            holder = std::make_unique<Holder>(file);
        }
        std::unique_ptr<CDbx> engine = CDbx::Create();
        EXPECT_FALSE(engine->OpenOutput(file.string()));
        EXPECT_EQ(engine->outputFile, kInvalidHandle);
        if (fs::is_regular_file(file)) {
            EXPECT_EQ(ReadFile(file), before);
        }
    }

    INSTANTIATE_TEST_SUITE_P(
        Outputs, OpenOutputRefuses,
        ::testing::Values(
            RefusedOutput{"ReadOnly",
                          [](const fs::path& f) {
                              WriteFile(f, {'k', 'e', 'e', 'p'});
                              fs::permissions(f, fs::perms::owner_read | fs::perms::group_read);
                          }},
            RefusedOutput{"HeldElsewhere", [](const fs::path& f) { WriteFile(f, {'k', 'e', 'e', 'p'}); }},
            RefusedOutput{"LinkToAFileElsewhere",
                          [](const fs::path& f) {
                              WriteFile(f.parent_path() / "outside.txt", {'k', 'e', 'e', 'p'});
                              fs::create_symlink(f.parent_path() / "outside.txt", f);
                          }}),
        CaseName());

    TEST(OpenOutput, FolderMissingMeansNoFileAppears)
    {
        TempFolder folder;
        std::unique_ptr<CDbx> engine = CDbx::Create();
        EXPECT_FALSE(engine->OpenOutput((folder / "absent" / "mail_0.eml").string()));
        EXPECT_TRUE(folder.List().empty());
    }

    TEST(EngineLifecycle, CreateFailsCleanlyWhenTheTablesCannotBeHad)
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "sanitizers reserve address space of their own; an address-space limit proves nothing";
#else
        // In a child process with too little address space for 64 MiB of tables.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit limit{48u << 20, 48u << 20};
            rlimit current{};
            getrlimit(RLIMIT_AS, &current);
            setrlimit(RLIMIT_AS, &limit);
            bool refused = CDbx::Create() == nullptr;
            limit = {256u << 20, 256u << 20};
            setrlimit(RLIMIT_AS, &limit);
            _exit(refused ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the child crashed instead of failing cleanly";
        EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
    }

} // namespace
} // namespace vantrel::testing
