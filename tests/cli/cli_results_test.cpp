// vantrel-cli tells the truth about every run: files it could not write, runs it was stopped
// in, folders that already hold another run, and what the terminal shows meanwhile.
#include "cli/cli_runner.h"
#include "cli/json_text.h"
#include "support/case_name.h"
#include "support/mailbox_builder.h"
#include "support/platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    // `count` messages of about 2 KiB each, one after the other.
    MailboxBuilder ManyMessages(size_t count)
    {
        // Each message takes 4 * 528 = 2112 bytes, so 60 messages fill 126,720 bytes after the
        // first 1000, and 40,000 more are left behind the last one.
        MailboxBuilder mailbox(1000 + count * 4 * 528 + 40'000);
        for (size_t m = 0; m < count; ++m) {
            // Message m starts at 1000 + m * 2112, so message 1 begins at 3112, right behind
            // message 0. The text is 2041 bytes, seven short of four full 512-byte pieces, so the
            // last chunk of a chain is not quite full.
            mailbox.Chain(Consecutive(1000 + m * 4 * 528, 4), MessageText(4 * 512 - 7, static_cast<unsigned>(m)));
        }
        return mailbox;
    }

    // Looks only at the files directly in `folder`, not in folders below it. A folder that does
    // not exist makes the iterator throw, which fails the calling test.
    std::vector<std::string> EmptyFiles(const fs::path& folder)
    {
        std::vector<std::string> empty;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.file_size() == 0) {
                empty.push_back(entry.path().filename().string());
            }
        }
        return empty;
    }

    bool Has(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    // GoogleTest builds a new fixture object for each test, so `folder_` is never shared and the
    // tests may reuse names such as box.dbx and out.
    class CliResults : public ::testing::Test {
    protected:
        // Recovers 60 messages into a folder on a disk that takes far fewer.
        Outcome IntoASmallDisk(std::vector<std::string> arguments)
        {
            // 60 texts of 2041 bytes are 122,460 bytes, well over the 65,536 that the default
            // `tmpfsSize` of 64k allows, so the disk must fill up in the middle of the run.
            ManyMessages(60).Save(folder_ / "box.dbx");
            // The mount point has to exist before the program starts. The tmpfs is mounted in the
            // child's own namespace, so the files written there cannot be seen from the test,
            // which can judge the run only by its output and exit code.
            fs::create_directory(folder_ / "small");
            CliStart start;
            start.tmpfsFolder = "small";
            arguments.insert(arguments.end(), { "-o", "small", "box.dbx" });
            return RunCli(folder_.Path(), arguments, start);
        }

        TempFolder folder_;
    };

    // A full disk is an error, not damage: the file and the reason are named, no empty file
    // is made for the messages after it, and the exit status says it failed.
    TEST_F(CliResults, AFullDiskIsAnErrorAndStopsTheWriting)
    {
        // Without this check the child would fail to mount and exit with 120, which would look
        // like a wrong answer from the program.
        if (!CanMountTmpfs()) {
            GTEST_SKIP() << "no tmpfs can be mounted here (needs Linux, and root or user namespaces)";
        }
        Outcome run = IntoASmallDisk({ "--json" });
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_TRUE(Has(run.err, "could not be written: the disk is full")) << run.err;
        EXPECT_TRUE(Has(run.err, "messages were not written: the disk is full")) << run.err;
        nlohmann::json mailbox = nlohmann::json::parse(run.out)["mailboxes"][0];
        EXPECT_EQ(mailbox["incomplete"], nlohmann::json::array()) << "nothing is broken in the mailbox";
        // An assertion that ends the test, because the next check reads element 0.
        ASSERT_EQ(mailbox["failed"].size(), 1u);
        EXPECT_EQ(mailbox["failed"][0]["reason"], "the disk is full");
        EXPECT_GT(mailbox["unwritten"].get<int>(), 0);
        // Every message must land in exactly one count: with 15 recovered and the one that failed,
        // 44 have to be reported as unwritten to reach 60.
        EXPECT_EQ(mailbox["recovered"].get<int>() + 1 + mailbox["unwritten"].get<int>(), 60);
    }

    // Whatever stands under a message's name, the run names it and the reason, and goes on.
    struct BlockedCase {
        const char* name;
        // A plain function pointer, so the lambdas in the table below cannot capture anything and
        // work only from the path they are given.
        bool (*prepare)(const fs::path& out); // false when this platform cannot make it
        std::string reason;
        // Used only to word the skip message when `prepare` returns false; it does not decide by
        // itself whether the case runs.
        Feature needs = Feature::None;
    };

    class BlockedMessageFile : public ::testing::TestWithParam<BlockedCase> { };

    TEST_P(BlockedMessageFile, IsNamedWithItsReasonAndFailsTheRun)
    {
        TempFolder folder;
        MailboxBuilder mailbox;
        // The third chunk points on to 31,000, where no chunk was put, so its chain is broken.
        // That gives one incomplete message, mail_2.eml, next to two whole ones.
        mailbox.Chunk(1000, 0, "one").Chunk(2000, 0, "two").Chunk(3000, 31'000, "broken");
        mailbox.Save(folder / "box.dbx");
        fs::create_directory(folder / "out");
        // The obstacle has to stand under the name mail_0.eml before the run starts, so that the
        // first message meets it.
        if (!GetParam().prepare(folder / "out")) {
            GTEST_SKIP() << Missing(GetParam().needs);
        }
        Outcome run = RunCli(folder.Path(), { "--overwrite", "-o", "out", "box.dbx" });
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Has(run.err, "out/mail_0.eml: could not be created: " + GetParam().reason)) << run.err;
        // The newlines on both sides pin the whole line: if the blocked mail_0.eml were listed as
        // incomplete too, the text would not match. A file that could not be created is an error,
        // not damage in the mailbox.
        EXPECT_TRUE(Has(run.out, "\nIncomplete: mail_2.eml\n")) << "only the broken chain: " << run.out;
        EXPECT_EQ(ReadFile(folder / "out" / "mail_1.eml"), "two");
    }

    INSTANTIATE_TEST_SUITE_P(Names, BlockedMessageFile,
        ::testing::Values(
            BlockedCase { "Folder", [](const fs::path& out) { return fs::create_directory(out / "mail_0.eml"); },
                "is a folder, not a file" },
            BlockedCase { "Link",
                [](const fs::path& out) {
                    // The link's target is a real, existing file outside the output folder, so the
                    // refusal cannot come from a dangling link.
                    WriteFile(out.parent_path() / "elsewhere", { 'k' });
                    return MakeLink(out.parent_path() / "elsewhere", out / "mail_0.eml");
                },
                "is a link, which is never followed", Feature::Links },
            BlockedCase { "Fifo", [](const fs::path& out) { return MakeFifo(out / "mail_0.eml"); },
                "not a regular file", Feature::Fifo },
            BlockedCase { "ReadOnlyFile",
                [](const fs::path& out) {
                    WriteFile(out / "mail_0.eml", { 'k' });
                    // By default fs::permissions replaces all the permission bits, so only the
                    // owner's right to read is left. The file must be written first, while that is
                    // still allowed.
                    fs::permissions(out / "mail_0.eml", fs::perms::owner_read);
                    return true;
                },
                "the file is read-only" }),
        CaseName());

    struct OverMailboxCase {
        std::string name;
        std::string mailbox; // its file name in the output folder
        std::vector<std::string> options;
    };

    // GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it,
    // it would fall back to dumping the bytes of the struct.
    void PrintTo(const OverMailboxCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class MailboxInItsOutput : public ::testing::TestWithParam<OverMailboxCase> { };

    // A mailbox under a name that the run writes in its own output folder is refused before
    // anything is written: it is neither emptied nor removed, and nothing is said to hold it.
    TEST_P(MailboxInItsOutput, IsRefusedAndNeverWritten)
    {
        TempFolder folder;
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 0, "one").Chunk(2000, 0, "two");
        fs::create_directories(folder / "out");
        mailbox.Save(folder / "out" / GetParam().mailbox);
        std::vector<std::string> arguments = GetParam().options;
        // The mailbox is named through the same folder that -o gives. With --overwrite present,
        // the refusal has to hold even when the user has agreed to replace what is there.
        arguments.insert(arguments.end(), { "--overwrite", "-o", "out", "out/" + GetParam().mailbox });
        Outcome run = RunCli(folder.Path(), arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Has(run.err,
            "out/" + GetParam().mailbox + ": the mailbox lies in its output folder out under the name "
                + GetParam().mailbox + ", which this run writes"))
            << run.err;
        EXPECT_FALSE(Has(run.err, "in use by another program")) << run.err;
        // The string is built from iterators, so zero bytes in the mailbox do not cut the
        // comparison short.
        EXPECT_EQ(
            ReadFile(folder / "out" / GetParam().mailbox), std::string(mailbox.Bytes().begin(), mailbox.Bytes().end()));
        EXPECT_EQ(folder.List(), std::vector<std::string> { "out" });
        // Exactly one entry, the mailbox itself, may remain: a run record or message file next to
        // it would show that writing had begun before the refusal.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder / "out"), fs::directory_iterator()), 1);
    }

    // A plain run writes mail_0.eml and vantrel-run.json, so those two cases need no option. The
    // index.csv case passes --index, so that this name too is one the run would write.
    INSTANTIATE_TEST_SUITE_P(Names, MailboxInItsOutput,
        ::testing::Values(OverMailboxCase { "MessageFile", "mail_0.eml", {} },
            OverMailboxCase { "Index", "index.csv", { "--index" } },
            OverMailboxCase { "RunRecord", "vantrel-run.json", {} }),
        CaseName());

    // One mbox holds every message: when it cannot be written, that is said once, for the file.
    TEST_F(CliResults, AnMboxThatCannotBeWrittenIsNamedOnce)
    {
        if (!CanMountTmpfs()) {
            GTEST_SKIP() << "no tmpfs can be mounted here (needs Linux, and root or user namespaces)";
        }
        Outcome run = IntoASmallDisk({ "--format=mbox" });
        EXPECT_EQ(run.exitCode, 1);
        // If the name is missing, `first` is npos and `first + 1` wraps to 0, so the second search
        // simply starts at the beginning. Only the check that it was found then fails.
        size_t first = run.err.find("box.mbox");
        EXPECT_NE(first, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("box.mbox", first + 1), std::string::npos) << run.err;
        EXPECT_TRUE(Has(run.err, "could not be written: the disk is full")) << run.err;
        EXPECT_TRUE(Has(run.err, "messages were not written: the disk is full")) << run.err;
    }

    // Chunks in a chain that comes back on itself with no first chunk are never silently dropped:
    // the run counts them, and --loops writes them as incomplete messages.
    TEST_F(CliResults, ChunksInALoopWithoutAFirstChunkAreToldAndWrittenWhenAsked)
    {
        MailboxBuilder mailbox;
        // The chunk at 3000 points to 2000 and the one at 2000 points back to 3000, so each has a
        // predecessor and neither can be a first chunk. They are added in reverse order on purpose
        // for the check below: the message is expected to start with the chunk at the lower
        // offset.
        mailbox.Chunk(3000, 2000, "loop B|").Chunk(2000, 3000, "loop A|");
        mailbox.Save(folder_ / "box.dbx");
        Outcome plain = RunCli(folder_.Path(), { "-o", "plain", "box.dbx" });
        EXPECT_EQ(plain.exitCode, 0) << plain.err;
        EXPECT_TRUE(Has(plain.out,
            "2 chunks lie in 1 chain that comes back on itself with no first chunk; --loops "
            "writes them."))
            << plain.out;
        EXPECT_TRUE(Has(plain.out, "0 messages from 0 has been successfully recovered.")) << plain.out;

        // Writes to a folder of its own, since the first run already used plain and a second run
        // into it would be refused without --overwrite.
        Outcome loops = RunCli(folder_.Path(), { "--loops", "--json", "-o", "loops", "box.dbx" });
        EXPECT_EQ(loops.exitCode, 0) << loops.err;
        EXPECT_EQ(ReadFile(folder_ / "loops" / "mail_0.eml"), "loop A|loop B|");
        nlohmann::json document = nlohmann::json::parse(loops.out)["mailboxes"][0];
        EXPECT_EQ(document["loops"], nlohmann::json({ { "count", 1 }, { "chunks", 2 }, { "written", true } }));
        EXPECT_EQ(document["incomplete"], nlohmann::json::array({ "mail_0.eml" }));
    }

    TEST_F(CliResults, JsonKeepsAPathThatIsNotUtf8)
    {
        if (std::string missing = Missing(Feature::ByteNames); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 0, "one");
        mailbox.Save(folder_ / "b\xff.dbx");
        mailbox.Save(folder_ / "c.dbx");
        Outcome run = RunCli(folder_.Path(), { "--json", "-o", "out", "b\xff.dbx", "c.dbx" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        nlohmann::json document = nlohmann::json::parse(run.out);
        ASSERT_EQ(document["mailboxes"].size(), 2u) << "the second mailbox ran too";
        // The lone byte FF cannot stand in JSON text, so `path` shows U+FFFD (EF BF BD) in its
        // place. That loses the real name, which is why `pathBytes` carries it in hex: 62 is b, ff
        // the odd byte, and 2e646278 is .dbx. A name that is valid UTF-8, like the second one,
        // gets no such field.
        EXPECT_EQ(document["mailboxes"][0]["path"], "b\xEF\xBF\xBD.dbx");
        EXPECT_EQ(document["mailboxes"][0]["pathBytes"], "62ff2e646278");
        EXPECT_FALSE(document["mailboxes"][1].contains("pathBytes"));
        // Each bad byte is replaced on its own, not each bad sequence: C0 AF, ED A0 80 and F4 90
        // 80 80 are 2 + 3 + 4 = 9 bytes and give nine U+FFFD. The valid text after them, including
        // the three-byte euro sign, passes through unchanged.
        EXPECT_EQ(ValidUtf8("\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80ok\xE2\x82\xAC"),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
            "\xEF\xBF\xBDok\xE2\x82\xAC")
            << "overlong forms, surrogates and values past U+10FFFF are not UTF-8";
    }

    // Two runs into one folder never mix: the second is refused unless asked to replace the
    // first, and then the first run's files are gone before the second writes.
    TEST_F(CliResults, ASecondRunIntoAFolderReplacesTheFirstOnlyWhenAsked)
    {
        MailboxBuilder first;
        // Three messages against one in the second mailbox, so files left over from the first run
        // would show up as mail_1.eml and mail_2.eml.
        first.Chunk(1000, 0, "a0").Chunk(2000, 0, "a1").Chunk(3000, 0, "a2");
        first.Save(folder_ / "first.dbx");
        MailboxBuilder second;
        second.Chunk(1000, 0, "b0");
        second.Save(folder_ / "second.dbx");
        ASSERT_EQ(RunCli(folder_.Path(), { "-o", "out", "first.dbx" }).exitCode, 0);
        std::vector<std::string> firstRun = ListFolder(folder_ / "out");
        EXPECT_EQ(
            firstRun, (std::vector<std::string> { "mail_0.eml", "mail_1.eml", "mail_2.eml", "vantrel-run.json" }));

        Outcome refused = RunCli(folder_.Path(), { "-o", "out", "second.dbx" });
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(Has(refused.err, "--overwrite")) << refused.err;
        // The refusal must leave the folder as it was: the same names here, and the first run's
        // text still in mail_0.eml below.
        EXPECT_EQ(ListFolder(folder_ / "out"), firstRun);
        EXPECT_EQ(ReadFile(folder_ / "out" / "mail_0.eml"), "a0");

        Outcome replaced = RunCli(folder_.Path(), { "--overwrite", "-o", "out", "second.dbx" });
        EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
        EXPECT_EQ(ListFolder(folder_ / "out"), (std::vector<std::string> { "mail_0.eml", "vantrel-run.json" }));
        EXPECT_EQ(ReadFile(folder_ / "out" / "mail_0.eml"), "b0");
        nlohmann::json manifest = nlohmann::json::parse(ReadFile(folder_ / "out" / "vantrel-run.json"));
        // The record lists the files of the latest run only, and does not list itself.
        EXPECT_EQ(manifest["files"], nlohmann::json::array({ "mail_0.eml" }));
        EXPECT_EQ(fs::path(manifest["mailbox"].get<std::string>()).filename(), "second.dbx");
    }

    struct SignalCase {
        const char* name;
        int signal;
        int exitCode;
        Feature feature;
    };

    class Interrupted : public ::testing::TestWithParam<SignalCase> { };

    // A signal stops the run at once; the summary tells what was not written, and no empty
    // message file is left behind.
    TEST_P(Interrupted, StopsKeepsWhatWasWrittenAndSaysSo)
    {
        if (std::string missing = Missing(GetParam().feature); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        TempFolder folder;
        // Far more messages than the other tests use, so that the run is still at work when the
        // signal reaches it.
        ManyMessages(3000).Save(folder / "box.dbx");
        CliStart start;
        start.signal = GetParam().signal;
        start.signalAfter = "Recovering";
        Outcome run = RunCli(folder.Path(), { "-o", "out", "box.dbx" }, start);
        EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
        // Both wordings are right, because the signal may arrive before or after the first message
        // file is finished.
        EXPECT_TRUE(Has(run.err, " not written: the run was interrupted")
            || Has(run.err, "interrupted before any message was written"))
            << run.err;
        EXPECT_TRUE(Has(run.out, " has been successfully recovered.\n")) << run.out;
        EXPECT_EQ(EmptyFiles(folder / "out"), std::vector<std::string> {});
    }

    // The expected codes are 128 plus the signal number: 128 + 2 for SIGINT and 128 + 15 for
    // SIGTERM. The POSIX runner reports -1 for a process that a signal killed, so these codes also
    // prove that the program caught the signal and exited by itself.
    INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
        ::testing::Values(SignalCase { "Interrupt", SIGINT, 130, Feature::Interrupt },
            SignalCase { "Terminate", SIGTERM, 143, Feature::Terminate }),
        CaseName());

    TEST_F(CliResults, AClosedStandardOutputDoesNotStopTheRecovery)
    {
        ManyMessages(20).Save(folder_ / "box.dbx");
        CliStart start;
        start.closedOutput = true;
        Outcome run = RunCli(folder_.Path(), { "-o", "out", "box.dbx" }, start);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Numbering starts at 0, so mail_19.eml is the last of the 20 messages and shows that the
        // run got to the end.
        EXPECT_TRUE(fs::exists(folder_ / "out" / "mail_19.eml"));
    }

    struct OutputCase {
        std::string name;
        std::vector<std::string> options;
        bool full = false; // standard output is /dev/full, else a pipe whose reader has gone
        int exitCode = 0;
    };

    void PrintTo(const OutputCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class StandardOutput : public ::testing::TestWithParam<OutputCase> { };

    // Output that cannot be written is lost work and fails the call; a reader that went away
    // wanted no more, and the recovery goes on.
    TEST_P(StandardOutput, AFailedWriteFailsTheCallAndAClosedPipeDoesNot)
    {
        // Only the cases that write to /dev/full need that device; the closed pipe works without
        // it.
        if (std::string missing = Missing(GetParam().full ? Feature::FullDevice : Feature::None); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        TempFolder folder;
        ManyMessages(20).Save(folder / "box.dbx");
        CliStart start;
        start.outputFile = GetParam().full ? "/dev/full" : "";
        start.closedOutput = !GetParam().full;
        std::vector<std::string> arguments = GetParam().options;
        arguments.insert(arguments.end(), { "-o", "out", "box.dbx" });
        Outcome run = RunCli(folder.Path(), arguments, start);
        EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
        bool told = run.err.find("vantrel-cli: standard output could not be written: the disk is full\n")
            != std::string::npos;
        // An equality, so it checks both ways: a full device must be reported, and a reader that
        // has gone must not be.
        EXPECT_EQ(told, GetParam().full) << run.err;
        // Under --carve the messages lie one folder deeper, in box.dbx@+0x0. The test looks only
        // at the first option, so each case needs at least one and must put --carve first.
        EXPECT_TRUE(
            fs::exists(folder / "out" / (GetParam().options[0] == "--carve" ? "box.dbx@+0x0" : "") / "mail_19.eml"))
            << "the recovery ran to its end";
    }

    INSTANTIATE_TEST_SUITE_P(Outputs, StandardOutput,
        ::testing::Values(OutputCase { "FullText", { "--no-progress" }, true, 1 },
            OutputCase { "FullJson", { "--json" }, true, 1 },
            OutputCase { "FullCarveJson", { "--carve", "--json" }, true, 1 },
            OutputCase { "ClosedJson", { "--json" }, false, 0 }, OutputCase { "ClosedCarve", { "--carve" }, false, 0 }),
        CaseName());

    // On a terminal the bar's line is cleared before any other line, so that the two never
    // share a line, and the bar speaks the status lines' words.
    TEST_F(CliResults, TheBarNeverSharesALineWithTheStatusLines)
    {
        if (std::string missing = Missing(Feature::Terminal); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        ManyMessages(3000).Save(folder_ / "box.dbx");
        CliStart start;
        start.terminal = true;
        Outcome run = RunCli(folder_.Path(), { "-o", "out", "box.dbx" }, start);
        // On the terminal, standard output and error arrive together in `out`, so that is what the
        // failure message prints.
        EXPECT_EQ(run.exitCode, 0) << run.out;
        std::string screen = run.out;
        for (const char* line :
            { "Scanning box.dbx ...", "Sorting ", "Analizing ", "Recovering ", "3000 messages from" }) {
            size_t at = screen.find(line);
            ASSERT_NE(at, std::string::npos) << line;
            // A line may begin at the very start, after a newline, or right after the four bytes
            // that return to column 0 and clear the line (\r, ESC, [, K). The last form is how a
            // status line takes the place of the bar.
            bool lineStart = at == 0 || screen[at - 1] == '\n' || screen.compare(at - 4, 4, "\r\033[K") == 0;
            EXPECT_TRUE(lineStart) << "\"" << line << "\" does not begin its own line";
        }
        EXPECT_FALSE(Has(screen, "Analysing"));
        EXPECT_FALSE(Has(screen, "\033[K             [")) << "a bar without its label";
        EXPECT_FALSE(Has(screen, "%Sorting")) << "a status line behind the bar";

        // The folder already holds the run above, so --overwrite is needed. It is still a
        // terminal, which leaves --no-progress as the only reason for the bar to be absent.
        Outcome quiet = RunCli(folder_.Path(), { "--overwrite", "--no-progress", "-o", "out", "box.dbx" }, start);
        EXPECT_FALSE(Has(quiet.out, "\033[")) << "--no-progress draws no bar";
        EXPECT_TRUE(Has(quiet.out, "Recovering 3000 messages...")) << quiet.out;
    }

    TEST_F(CliResults, QuietPrintsOnlyErrorsAndTheJsonDocument)
    {
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 0, "one").Chunk(2000, 31'000, "broken");
        mailbox.Save(folder_ / "box.dbx");
        Outcome quiet = RunCli(folder_.Path(), { "-q", "-o", "out", "box.dbx", "missing.dbx" });
        // One message is incomplete and one mailbox is missing, yet -q keeps standard output
        // empty; the missing file is still named on standard error.
        EXPECT_EQ(quiet.out, "");
        EXPECT_TRUE(Has(quiet.err, "missing.dbx: no such file")) << quiet.err;

        Outcome json = RunCli(folder_.Path(), { "-q", "--json", "--dry-run", "box.dbx" });
        nlohmann::json mailboxObject = nlohmann::json::parse(json.out)["mailboxes"][0];
        // The broken chain counts as a head as well, so a dry run reports 2.
        EXPECT_EQ(mailboxObject["heads"], 2);
        EXPECT_FALSE(mailboxObject.contains("incomplete")) << "a dry run writes nothing, so nothing is incomplete";
    }

    TEST_F(CliResults, SeveralMailboxesNameTheirFolders)
    {
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 0, "one");
        mailbox.Save(folder_ / "a.dbx");
        mailbox.Save(folder_ / "b.dbx");
        // One -o folder serves both mailboxes, so each gets a subfolder named after its file
        // without the extension.
        Outcome run = RunCli(folder_.Path(), { "-o", "out", "a.dbx", "b.dbx" });
        EXPECT_TRUE(Has(run.out, "Written to out/a\n")) << run.out;
        EXPECT_TRUE(Has(run.out, "Written to out/b\n")) << run.out;
    }

    struct NoteCase {
        const char* name;
        void (*prepare)(const fs::path& mailbox);
        std::string note;
    };

    class InputNote : public ::testing::TestWithParam<NoteCase> { };

    // Inputs that the scan leaves partly or wholly alone are said out loud.
    TEST_P(InputNote, IsSaid)
    {
        TempFolder folder;
        // `prepare` creates the mailbox itself; the folder is empty until then.
        GetParam().prepare(folder / "box.dbx");
        Outcome run = RunCli(folder.Path(), { "--dry-run", "box.dbx" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(Has(run.err, GetParam().note)) << run.err;
    }

    INSTANTIATE_TEST_SUITE_P(Inputs, InputNote,
        ::testing::Values(NoteCase { "TwoGibibytesOrMore",
            [](const fs::path& box) {
                MailboxBuilder().Save(box);
                // Grows the file to 2^31 + 5 = 2,147,483,653 bytes, five past the scanned range.
                // The added part reads as zeros, and many file systems do not store it, so the
                // test stays cheap.
                fs::resize_file(box, (uint64_t { 1 } << 31) + 5);
            },
            "only the first 2 GiB were scanned; the file holds 2,147,483,653 bytes" }),
        CaseName());

    // A mailbox shorter than one scan window is scanned whole, and nothing is said about its size.
    TEST_F(CliResults, AShortMailboxIsRecoveredWithoutANote)
    {
        MailboxBuilder mailbox(1200);
        // The chunks lie back to back: 100 + 528 = 628 and 628 + 528 = 1156, which just fits into
        // the 1200 bytes.
        mailbox.Chunk(100, 628, "first ").Chunk(628, 0, "second");
        mailbox.Save(folder_ / "box.dbx");
        Outcome run = RunCli(folder_.Path(), { "-o", "out", "box.dbx" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(folder_ / "out" / "mail_0.eml"), "first second");
        EXPECT_TRUE(Has(run.out, "1 messages from 1 has been successfully recovered.")) << run.out;
        EXPECT_FALSE(Has(run.err, "scan window")) << run.err;
    }

    // A damaged signature is what a rescue tool is brought: --force scans such a file anyway.
    TEST_F(CliResults, ForceScansAFileWithoutTheSignature)
    {
        MailboxBuilder mailbox;
        // Zeroes the four bytes at the start of the file, which removes the signature but leaves
        // the chunk at 1000 intact.
        mailbox.Chunk(1000, 0, "kept").Put32(0, 0);
        mailbox.Save(folder_ / "box.dbx");
        Outcome refused = RunCli(folder_.Path(), { "-o", "out", "box.dbx" });
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(Has(refused.err, "not a mailbox file")) << refused.err;
        EXPECT_FALSE(fs::exists(folder_ / "out" / "mail_0.eml"));

        // Uses the same folder without --overwrite, so it also shows that the refused run did not
        // leave the folder marked as taken.
        Outcome forced = RunCli(folder_.Path(), { "--force", "-o", "out", "box.dbx" });
        EXPECT_EQ(forced.exitCode, 0) << forced.err;
        EXPECT_TRUE(Has(forced.err, "lacks the mailbox signature")) << forced.err;
        EXPECT_EQ(ReadFile(folder_ / "out" / "mail_0.eml"), "kept");
    }

} // namespace
} // namespace vantrel::testing
