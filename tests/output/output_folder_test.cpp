// What a run replaces it replaces with a file of its own, never through a link; a whole-file
// output that cannot be written whole is not left cut; and of what an earlier run's record
// lists, only the run's own files, under the names it gives, are removed.
#include "engine/eml_sink.h"
#include "output/earlier_removal.h"
#include "output/index_file.h"
#include "output/output_folder.h"
#include "output_support.h"
#include "support/case_name.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace vantrel::testing {
namespace {

    const std::string kMine = "home/mine.txt";

    std::vector<unsigned char> Bytes(std::string_view text)
    {
        return { text.begin(), text.end() };
    }

    std::string In(const std::string& name)
    {
        return JoinPath(kOut, name);
    }

    // Each writes its file into kOut as a run that replaces does; true when it was written.
    bool WriteMessage(MemoryFiles& files)
    {
        EmlFileSink sink(files, kOut, OutputMode::Replace);
        std::vector<MessageReport> reports = RunInto(files, MailboxOf({ "Subject: new\r\n\r\nnew\r\n" }), sink);
        return reports.size() == 1 && reports[0].outcome == MessageOutcome::Complete;
    }

    bool WriteRecord(MemoryFiles& files)
    {
        FileError error = FileError::None;
        return WriteManifest(files, kOut, RunManifest { kBox, "2026-01-02T03:04:05Z", { "mail_0.eml" } }, &error);
    }

    bool WriteIndex(MemoryFiles& files)
    {
        FileError error = FileError::None;
        return WriteWholeFile(files, In("index.csv"), IndexCsv({}), OutputMode::Replace, &error);
    }

    struct LinkCase {
        std::string name;
        std::string file; // inside kOut
        bool (*write)(MemoryFiles& files);
        bool hard; // else a symbolic link
        LinkShows shows = LinkShows::AsLink;
    };

    void PrintTo(const LinkCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class LinkUnderAnOutputName : public ::testing::TestWithParam<LinkCase> { };

    // A link seen as one is refused; any other link is replaced by a file of the run's own.
    // Either way the file it leads to keeps its bytes, and no other file is left behind.
    TEST_P(LinkUnderAnOutputName, IsNeverWrittenThrough)
    {
        const LinkCase& c = GetParam();
        MemoryFiles files;
        files.AddFile(kMine, Bytes("mine"));
        if (c.hard) {
            files.AddHardLink(In(c.file), kMine);
        } else {
            files.AddLink(In(c.file), kMine, c.shows);
        }
        bool refused = !c.hard && c.shows == LinkShows::AsLink;
        EXPECT_EQ(c.write(files), !refused);
        EXPECT_EQ(Text(files.Find(kMine)), "mine");
        for (const std::string& path : files.Paths()) {
            EXPECT_TRUE(path == kBox || path == kMine || path == In(c.file)) << path;
        }
        if (!refused) {
            EXPECT_NE(Text(files.Find(In(c.file))), "mine");
        }
    }

    INSTANTIATE_TEST_SUITE_P(Names, LinkUnderAnOutputName,
        ::testing::Values(LinkCase { "MessageHardLink", "mail_0.eml", WriteMessage, true },
            LinkCase { "MessageLink", "mail_0.eml", WriteMessage, false },
            LinkCase { "MessageLinkAsUnderWine", "mail_0.eml", WriteMessage, false, LinkShows::AsItsTarget },
            LinkCase { "RecordHardLink", "vantrel-run.json", WriteRecord, true },
            LinkCase { "RecordLink", "vantrel-run.json", WriteRecord, false },
            LinkCase { "RecordLinkAsUnderWine", "vantrel-run.json", WriteRecord, false, LinkShows::AsItsTarget },
            LinkCase { "IndexHardLink", "index.csv", WriteIndex, true },
            LinkCase { "IndexLink", "index.csv", WriteIndex, false },
            LinkCase { "IndexLinkAsUnderWine", "index.csv", WriteIndex, false, LinkShows::AsItsTarget }),
        CaseName());

    struct CutCase {
        std::string name;
        std::string file;
        bool before; // an earlier file of that name is there, and is to be replaced
    };

    void PrintTo(const CutCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class WholeFileThatDoesNotFit : public ::testing::TestWithParam<CutCase> { };

    // Written whole or not at all: an earlier file keeps its bytes, and no cut file appears.
    TEST_P(WholeFileThatDoesNotFit, LeavesNothingCut)
    {
        const CutCase& c = GetParam();
        MemoryFiles files;
        if (c.before) {
            files.AddFile(In(c.file), Bytes("old and whole"));
        }
        files.faults.diskSpace = 10;
        FileError error = FileError::None;
        std::vector<std::string> listed(50, "mail_0.eml");
        bool written = c.file == kManifestName
            ? WriteManifest(files, kOut, RunManifest { kBox, "2026-01-02T03:04:05Z", listed }, &error)
            : WriteWholeFile(files, In(c.file), IndexCsv(std::vector<IndexRow>(50)),
                c.before ? OutputMode::Replace : OutputMode::CreateNew, &error);
        EXPECT_FALSE(written);
        EXPECT_EQ(error, FileError::NoSpace);
        if (c.before) {
            EXPECT_EQ(files.Paths(), std::vector<std::string> { In(c.file) });
            EXPECT_EQ(Text(files.Find(In(c.file))), "old and whole");
        } else {
            EXPECT_TRUE(files.Paths().empty()) << files.Paths().front();
        }
    }

    INSTANTIATE_TEST_SUITE_P(Files, WholeFileThatDoesNotFit,
        ::testing::Values(CutCase { "NewIndex", "index.csv", false }, CutCase { "IndexReplacing", "index.csv", true },
            CutCase { "NewRecord", "vantrel-run.json", false },
            CutCase { "RecordReplacing", "vantrel-run.json", true }),
        CaseName());

    nlohmann::json IdentityOf(const MemoryFiles& files, const std::string& path)
    {
        return nlohmann::json::array({ MemoryFiles::kVolume, files.FileNumber(path) });
    }

    // A record in kOut as a run writes it, listing `names` with the identities their files
    // have now (none when `identified` is false).
    void PutRecord(MemoryFiles& files, const std::vector<std::string>& names, bool identified,
        nlohmann::json attachments = nlohmann::json::array())
    {
        nlohmann::json record = { { "mailbox", kBox }, { "finished", "2026-01-02T03:04:05Z" }, { "files", names } };
        if (identified) {
            for (const std::string& name : names) {
                record["identities"][name] = IdentityOf(files, In(name));
            }
        }
        record["attachments"] = std::move(attachments);
        std::string text = record.dump(2);
        files.AddFile(In(kManifestName), Bytes(text));
    }

    // A record crafted to list the user's own files, with their very identities, and files of
    // the run that links have taken the place of since: none of them goes.
    TEST(EarlierRecord, ThatListsFilesOfTheUsersRemovesNone)
    {
        MemoryFiles files;
        const std::vector<std::string> users = { "user.eml", "my.mbox", "notes-index.csv", "user.attachments/doc.pdf" };
        for (const std::string& name : users) {
            files.AddFile(In(name), Bytes("mine"));
        }
        files.AddFile(kMine, Bytes("mine"));
        for (const char* name : { "mail_1.eml", "mail_2.eml", "mail_3.eml" }) {
            files.AddFile(In(name), Bytes("made by the run"));
        }
        nlohmann::json folder = { { "folder", "user.attachments" }, { "files", { "doc.pdf" } },
            { "identities", { { "doc.pdf", IdentityOf(files, In("user.attachments/doc.pdf")) } } } };
        PutRecord(files, { "user.eml", "my.mbox", "notes-index.csv", "mail_1.eml", "mail_2.eml", "mail_3.eml" }, true,
            nlohmann::json::array({ folder }));
        files.AddLink(In("mail_1.eml"), kMine, LinkShows::AsItsTarget);
        files.AddLink(In("mail_2.eml"), kMine, LinkShows::AsLink);
        files.AddHardLink(In("mail_3.eml"), kMine);

        std::string failed;
        std::vector<KeptFile> kept;
        EXPECT_TRUE(RemoveEarlierRun(files, kOut, FindEarlierRun(files, kOut), kBox, &failed, &kept)) << failed;
        for (const std::string& name : users) {
            EXPECT_EQ(Text(files.Find(In(name))), "mine") << name;
        }
        EXPECT_EQ(Text(files.Find(kMine)), "mine");
        EXPECT_NE(files.Find(In("mail_1.eml")), nullptr);
        EXPECT_NE(files.Find(In("mail_2.eml")), nullptr);
        std::map<std::string, KeptReason> reasons;
        for (const KeptFile& file : kept) {
            reasons[file.name] = file.reason;
        }
        EXPECT_EQ(reasons,
            (std::map<std::string, KeptReason> { { "user.attachments", KeptReason::NotAName },
                { "user.eml", KeptReason::NotAName }, { "my.mbox", KeptReason::NotAName },
                { "notes-index.csv", KeptReason::NotAName }, { "mail_1.eml", KeptReason::NotTheFile },
                { "mail_2.eml", KeptReason::NotTheFile }, { "mail_3.eml", KeptReason::NotTheFile } }));
    }

    // A record of an older version says which names its run wrote, but not which files: a file
    // under such a name may be anyone's, and stays.
    TEST(EarlierRecord, WithoutIdentitiesRemovesNothing)
    {
        MemoryFiles files;
        files.AddFile(In("mail_0.eml"), Bytes("one"));
        files.AddFile(In("mail_1.eml"), Bytes("two"));
        PutRecord(files, { "mail_0.eml", "mail_1.eml" }, false);
        std::string failed;
        std::vector<KeptFile> kept;
        EXPECT_TRUE(RemoveEarlierRun(files, kOut, FindEarlierRun(files, kOut), kBox, &failed, &kept)) << failed;
        EXPECT_EQ(Text(files.Find(In("mail_0.eml"))), "one");
        EXPECT_EQ(Text(files.Find(In("mail_1.eml"))), "two");
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(kept[0].reason, KeptReason::NoIdentity);
        EXPECT_EQ(kept[1].reason, KeptReason::NoIdentity);
    }

    // The files a record lists as its run made them go; a numbered file that no record lists
    // is not the run's, and stays.
    TEST(EarlierRecord, RemovesTheFilesItListsAndNoOtherNumberedOne)
    {
        MemoryFiles files;
        files.AddFile(In("mail_0.eml"), Bytes("of the run"));
        files.AddFile(In("mail_7.eml"), Bytes("mine"));
        PutRecord(files, { "mail_0.eml" }, true);
        std::string failed;
        EXPECT_TRUE(RemoveEarlierRun(files, kOut, FindEarlierRun(files, kOut), kBox, &failed)) << failed;
        EXPECT_EQ(files.Find(In("mail_0.eml")), nullptr);
        EXPECT_EQ(Text(files.Find(In("mail_7.eml"))), "mine");
    }

    // A record is written whole or not at all: a new one under a name of its own, moved into place
    // once whole; a full disk or a failed move leaves nothing under either name.
    TEST(RecordWhole, ANewRecordThatCannotBeWrittenLeavesNothing)
    {
        for (bool failMove : { false, true }) {
            SCOPED_TRACE(failMove ? "the move fails" : "the disk is full");
            MemoryFiles files;
            if (failMove) {
                files.faults.failMove.insert(In("vantrel-run.json.1.tmp"));
            } else {
                files.faults.diskSpace = 20;
            }
            EXPECT_FALSE(WriteRecord(files));
            EXPECT_TRUE(OutputNames(files).empty()) << ::testing::PrintToString(OutputNames(files));
        }
        MemoryFiles files;
        ASSERT_TRUE(WriteRecord(files));
        EXPECT_EQ(OutputNames(files), std::vector<std::string> { "vantrel-run.json" });
        EarlierRun earlier = FindEarlierRun(files, kOut);
        ASSERT_TRUE(earlier.recordIdentity.has_value());
        FileIdentity there;
        ASSERT_TRUE(files.IdentityAt(In("vantrel-run.json"), &there));
        EXPECT_EQ(there, *earlier.recordIdentity) << "the identity kept is the record's own, after its move";
    }

} // namespace
} // namespace vantrel::testing
