// vantrel-cli --carve: the groups as text and JSON, the folders they go to, the spilled sort
// on the real file system, and the exit codes of a normal run.
#include "cli/cli_runner.h"
#include "support/case_name.h"
#include "support/mailbox_builder.h"
#include "support/platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    // A mailbox with three messages and the remains of a deleted one whose chunks name places
    // 0x8000 further on, 3 sectors into an image.
    std::vector<unsigned char> SmallImage()
    {
        // Three whole messages of 3, 1 and 40 chunks. 1,500 bytes need three chunks of 512, and
        // the 40 chunks of 528 bytes from 14,000 end at 35,120, inside the 40,000.
        MailboxBuilder box(40'000);
        box.Chain(Consecutive(1024, 3), MessageText(1500, 1));
        box.Chain({ 8000 }, MessageText(400, 2));
        box.Chain(Consecutive(14'000, 40), MessageText(40 * 512, 3));
        // Each chunk's last argument is the offset it states for itself. At 1,536 + 12,000 in the
        // image it claims 32,768 + 12,000, a shift of 1,536 - 32,768 = -31,232, or -0x7a00. The
        // next offset is moved by the same 0x8000, so the two chunks still find each other within
        // their group.
        box.Chunk(12'000, 0x8000 + 12'528, "deleted ", 0x8000 + 12'000).Chunk(12'528, 0, "message", 0x8000 + 12'528);
        // The 1,536 bytes in front keep their filling of 0x77, and the mailbox covers the rest.
        // Chunks that state their true place in the mailbox thus get the shift +0x600.
        std::vector<unsigned char> image(3 * 512 + box.Bytes().size(), 0x77);
        std::copy(box.Bytes().begin(), box.Bytes().end(), image.begin() + 3 * 512);
        return image;
    }

    bool Has(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    // Gives each test a folder of its own with the small image in it, so output of one test cannot
    // meet that of another.
    class CarveCli : public ::testing::Test {
    protected:
        void SetUp() override { WriteFile(folder_ / "disk.img", SmallImage()); }
        TempFolder folder_;
    };

    // Both groups lie in one image and overlap there; they are told apart by their shift, which
    // also names their folders.
    TEST_F(CarveCli, ListsTheGroupsAndWritesEachIntoItsFolder)
    {
        Outcome run = RunCli(folder_.Path(), { "--carve", "-o", "out", "disk.img" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(Has(run.out, "@+0x600")) << run.out;
        EXPECT_TRUE(Has(run.out, "@-0x7a00")) << run.out;
        // Three messages of the mailbox and the deleted one, whose two chunks still form a
        // complete chain.
        EXPECT_TRUE(Has(run.out, "2 groups (0 listed only), 4 messages: 4 complete, 0 incomplete, 0 copies"))
            << run.out;
        EXPECT_EQ(ReadFile(folder_ / "out/disk.img@+0x600/mail_0.eml"), MessageText(1500, 1));
        EXPECT_EQ(ReadFile(folder_ / "out/disk.img@+0x600/mail_1.eml"), MessageText(400, 2));
        // "deleted " and "message" come from two chunks. Following the stored next offset without
        // the group's shift would not lead from one to the other.
        EXPECT_EQ(ReadFile(folder_ / "out/disk.img@-0x7a00/mail_0.eml"), "deleted message");
    }

    TEST_F(CarveCli, JsonListsGroupsAndTotals)
    {
        // 1M is the smallest budget the program accepts, and 46 chunks are far from filling it.
        Outcome run = RunCli(folder_.Path(), { "--carve", "--json", "--memory", "1M", "-o", "out", "disk.img" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        nlohmann::json document = nlohmann::json::parse(run.out);
        const nlohmann::json& image = document["images"][0];
        // 3 + 1 + 40 chunks of the mailbox and 2 of the deleted message.
        EXPECT_EQ(image["chunks"], 46);
        EXPECT_EQ(image["spilledRuns"], 0);
        EXPECT_FALSE(image.contains("spillFolder")) << "no spill, no folder to name";
        ASSERT_EQ(image["groups"].size(), 2u);
        // Groups come in the order of their signed shift, so the negative one is first although
        // its chunks lie in the middle of the image.
        EXPECT_EQ(image["groups"][0]["shift"], "-0x7a00");
        EXPECT_EQ(image["groups"][1]["shift"], "+0x600");
        EXPECT_EQ(image["groups"][1]["signature"], true);
        // One head for each chain of the mailbox; the chunks that follow a head are not counted.
        EXPECT_EQ(image["groups"][1]["heads"], 3);
        EXPECT_EQ(image["totals"]["complete"], 4);
        EXPECT_EQ(image["totals"]["written"], 4);
    }

    // A call that must fail, with its exit code and a part of what it must say on standard error.
    struct FailureCase {
        std::string name;
        std::vector<std::string> arguments;
        int exitCode;
        std::string error;
    };

    // CarveCli already derives from testing::Test. WithParamInterface adds the parameter alone,
    // where TestWithParam would bring in a second Test base.
    class CarveCliFailure : public CarveCli, public ::testing::WithParamInterface<FailureCase> { };

    TEST_P(CarveCliFailure, IsReportedAndSetsTheExitCode)
    {
        fs::create_directories(folder_ / "out");
        WriteFile(folder_ / "out/disk.img@+0x600", { 'x' }); // a file where a group's folder must go
        Outcome run = RunCli(folder_.Path(), GetParam().arguments);
        EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.out << run.err;
        EXPECT_TRUE(Has(run.err, GetParam().error)) << run.err;
    }

    // Exit code 2 stands for arguments that are refused, 1 for an input that fails. "-5" has to be
    // taken as the value of --memory, not as an option. 1023K is 1,024 bytes short of the least
    // budget, and the twenty nines exceed 64 bits, so they must be refused and not wrap round to
    // some smaller size.
    INSTANTIATE_TEST_SUITE_P(Table, CarveCliFailure,
        ::testing::Values(
            FailureCase { "MissingImage", { "--carve", "-o", "other", "nothing.img", "disk.img" }, 1, "nothing.img: " },
            FailureCase { "BadBudget", { "--carve", "--memory", "lots", "disk.img" }, 2, "--memory: lots" },
            FailureCase { "ZeroBudget", { "--carve", "--memory", "0", "disk.img" }, 2, "--memory: at least 1MiB" },
            FailureCase { "NegativeBudget", { "--carve", "--memory", "-5", "disk.img" }, 2, "--memory: at least 1MiB" },
            FailureCase { "TooSmallBudget", { "--carve", "--memory", "1023K", "disk.img" }, 2, "--memory: at least" },
            FailureCase { "OverflowingBudget", { "--carve", "--memory", "99999999999999999999", "disk.img" }, 2,
                "--memory: not a size" }),
        CaseName());

    // A mailbox 3 sectors into an image: a dated message and an undated one.
    std::vector<unsigned char> DatedImage()
    {
        MailboxBuilder box;
        // 14:30 at +0200 is 12:30 UTC, the time that appears in the file name as 1230. The second
        // message has no Date header.
        box.Chunk(1000, 0, "Date: Wed, 14 May 2003 14:30:00 +0200\r\nSubject: Re: notes\r\n\r\nbody\r\n")
            .Chunk(2000, 0, "Subject: notes, undated\r\n\r\nbody\r\n");
        // Three sectors of other data in front again, so the group's folder is disk.img@+0x600 as
        // with the small image.
        std::vector<unsigned char> image(3 * 512 + box.Bytes().size(), 0x77);
        std::copy(box.Bytes().begin(), box.Bytes().end(), image.begin() + 3 * 512);
        return image;
    }

    std::vector<std::string> Arguments(std::vector<std::string> options)
    {
        // The output folder and the image are the same for all callers, which pass just the
        // options that matter to them.
        std::vector<std::string> arguments = { "--carve", "-o", "out" };
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.emplace_back("disk.img");
        return arguments;
    }

    // What the group's record lists, with the record itself: every file in the group's folder.
    std::set<std::string> Recorded(const fs::path& group)
    {
        // The record does not list itself, so its name is added to make the set comparable with
        // the files on disk. Should "files" be missing, the loop runs zero times and the
        // comparison fails.
        nlohmann::json record = nlohmann::json::parse(ReadFile(group / "vantrel-run.json"));
        std::set<std::string> files = { "vantrel-run.json" };
        for (const nlohmann::json& file : record["files"]) {
            files.insert(file.get<std::string>());
        }
        return files;
    }

    // The set is sorted, so "the first" file is the first by byte order: digits come before
    // letters, and .index.csv comes before .mbox.
    struct FormCase {
        std::string name;
        std::vector<std::string> options;
        std::set<std::string> files; // in the group's folder
        std::string holds; // in the first of them
    };

    class CarveForms : public ::testing::TestWithParam<FormCase> { };

    // Each group is a mailbox: it is written in the form, with the names and the index, that a
    // mailbox run of the same options writes, and its record lists all of that.
    TEST_P(CarveForms, GroupsAreWrittenAsTheOptionsAsk)
    {
        TempFolder folder;
        WriteFile(folder / "disk.img", DatedImage());
        Outcome run = RunCli(folder.Path(), Arguments(GetParam().options));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        fs::path group = folder / "out" / "disk.img@+0x600";
        // The files on disk and the files in the record are both held against the same set. A file
        // written but not recorded fails the second check.
        EXPECT_EQ(FilesUnder(group), GetParam().files);
        EXPECT_EQ(Recorded(group), GetParam().files);
        EXPECT_TRUE(Has(ReadFile(group / *GetParam().files.begin()), GetParam().holds));
    }

    // In the forms with an index the text is looked for in the index, which sorts first. The empty
    // columns are those of headers the message lacks, and 33 is its size: 25 bytes of subject
    // line, 2 of the blank line, 6 of body. Fields with a comma in them are quoted, as the subject
    // is, and as the mbox message's name is.
    INSTANTIATE_TEST_SUITE_P(Forms, CarveForms,
        ::testing::Values(FormCase { "Numbered", {}, { "mail_0.eml", "mail_1.eml", "vantrel-run.json" }, "Re: notes" },
            FormCase { "DateSubject", { "--names=date-subject" },
                { "2003-05-14 1230 - Re notes.eml", "undated - notes, undated.eml", "vantrel-run.json" }, "Re: notes" },
            FormCase { "MboxWithIndex", { "--format=mbox", "--index" },
                { "disk.img@+0x600.index.csv", "disk.img@+0x600.mbox", "vantrel-run.json" },
                "\"disk.img@+0x600.mbox, message 2\",,,\"notes, undated\"" },
            FormCase { "Index", { "--index" }, { "index.csv", "mail_0.eml", "mail_1.eml", "vantrel-run.json" },
                "mail_1.eml,,,\"notes, undated\",,33,complete" }),
        CaseName());

    // --overwrite takes away what the earlier carve wrote in another form, by its record.
    TEST(CarveForms, AnEarlierCarveOfAnotherFormIsReplacedWhole)
    {
        // Three runs into one folder: the first as mbox, the second without --overwrite and
        // refused, the third allowed to replace.
        TempFolder folder;
        WriteFile(folder / "disk.img", DatedImage());
        ASSERT_EQ(RunCli(folder.Path(), Arguments({ "--format=mbox", "--index", "--names=date-subject" })).exitCode, 0);
        Outcome refused = RunCli(folder.Path(), Arguments({ "--names=date-subject" }));
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(Has(refused.err, "--overwrite replaces them")) << refused.err;
        Outcome run = RunCli(folder.Path(), Arguments({ "--names=date-subject", "--overwrite" }));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // No .mbox and no index is left, although the last run writes neither and so would not
        // have overwritten them by name.
        EXPECT_EQ(FilesUnder(folder / "out"),
            (std::set<std::string> { "disk.img@+0x600/2003-05-14 1230 - Re notes.eml",
                "disk.img@+0x600/undated - notes, undated.eml", "disk.img@+0x600/vantrel-run.json" }));
    }

    // About 40,000 chunks: more than 1 MiB of tables holds.
    void SaveLargeImage(const fs::path& path)
    {
        // 1,000 messages of 40 chunks, laid end to end at 528 bytes a chunk: about 21 MB. At 32
        // bytes a record, as 16 to 512 bytes gives, the 40,000 chunks need 1,280,000 bytes, more
        // than the 1,048,576 of --memory 1M.
        MailboxBuilder box(1000 + 1000 * 40 * 528 + 40'000);
        for (size_t m = 0; m < 1000; ++m) {
            // 20,471 bytes still fill 40 chunks, the last one with 503 bytes.
            box.Chain(Consecutive(1000 + m * 40 * 528, 40), MessageText(40 * 512 - 9, static_cast<unsigned>(m)));
        }
        box.Save(path);
    }

    class CarveSpill : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // A skip in SetUp keeps the test body from running. It comes before the image is
            // saved, which spares writing 21 MB for nothing.
            if (std::string missing = Missing(Feature::TmpdirVariable); !missing.empty()) {
                GTEST_SKIP() << missing;
            }
            SaveLargeImage(folder_ / "large.img");
        }
        TempFolder folder_;
    };

    // The user is told where the sort's files went, and nothing of them stays there.
    TEST_F(CarveSpill, TheTemporaryFolderIsNamedWhenTheSortSpills)
    {
        // The folder has to be there already; the next test shows that a missing one is an error.
        fs::create_directories(folder_ / "spill");
        std::string spill = (folder_ / "spill").string();
        CliStart start;
        start.environment = { { "TMPDIR", spill } };
        // A dry run writes no messages but sorts all the same, so it spills too.
        Outcome run
            = RunCli(folder_.Path(), { "--carve", "--dry-run", "--json", "--memory", "1M", "large.img" }, start);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        nlohmann::json image = nlohmann::json::parse(run.out)["images"][0];
        EXPECT_GT(image["spilledRuns"].get<int>(), 0) << "1 MiB holds fewer chunks than the image";
        EXPECT_EQ(image["spillFolder"], spill);
        // Looked at after the program has ended, before the second run could put anything there.
        EXPECT_TRUE(fs::is_empty(folder_ / "spill"));
        // The same carve once more without --json, for the sentence a person gets to read.
        run = RunCli(folder_.Path(), { "--carve", "--dry-run", "--memory", "1M", "large.img" }, start);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(Has(run.out, "runs through temporary files in " + spill + ", removed since.\n")) << run.out;
    }

    // A temporary folder that cannot be used fails the call before the scan, in text and JSON.
    TEST_F(CarveSpill, AnUnusableTemporaryFolderIsAnErrorThatNamesIt)
    {
        WriteFile(folder_ / "a-file", { 'x' });
        // Two ways of being unusable: a path that does not exist and one that is a file.
        for (const std::string& tmp : { (folder_ / "missing").string(), (folder_ / "a-file").string() }) {
            SCOPED_TRACE(tmp);
            CliStart start;
            start.environment = { { "TMPDIR", tmp } };
            // No --memory is given, so the error does not depend on a budget that forces the sort
            // to spill.
            Outcome run = RunCli(folder_.Path(), { "--carve", "--json", "-o", "out", "large.img" }, start);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(Has(run.err, "vantrel-cli: temporary folder " + tmp + ": ")) << run.err;
            // With --json a failed call still prints a whole document: the error is in it, and the
            // list of images is there but empty.
            nlohmann::json document = nlohmann::json::parse(run.out);
            EXPECT_TRUE(Has(document["error"].get<std::string>(), tmp)) << run.out;
            EXPECT_EQ(document["images"], nlohmann::json::array());
            // The mailbox starts at the first byte of this image, so its group would have the
            // shift 0.
            EXPECT_FALSE(fs::exists(folder_ / "out" / "large.img@+0x0")) << "nothing is carved";
        }
    }

} // namespace
} // namespace vantrel::testing
