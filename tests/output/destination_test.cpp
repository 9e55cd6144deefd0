// One recovery job into a destination on the memory file system: the Maildir's delivery through
// tmp, what a failed write or a stop leaves, the earlier-run rules, and a folder refused before
// the run begins.
#include "front/recovery_job.h"
#include "output/folder_destination.h"
#include "output/maildir_destination.h"
#include "output/output_names.h"
#include "output_support.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vantrel::testing {
namespace {

    const std::string kMessageA = "Date: Mon, 4 Jan 2010 10:10:00 +0000\r\nSubject: a\r\n\r\nfirst body\r\n";
    const std::string kMessageB = "Subject: b\r\n\r\n" + std::string(1500, 'b') + "\r\n";

    // Counts the phases it saw, and keeps each message's report.
    class JobLog final : public JobObserver {
    public:
        bool PhaseBegins(Phase /*phase*/, const RunCounts& /*counts*/) override
        {
            ++phases;
            return true;
        }
        void MessageRecorded(const MessageReport& message, const MessageRecord* /*record*/) override
        {
            reports.push_back(message);
            if (stopAfterFirst != nullptr) {
                stopAfterFirst->request_stop();
            }
        }

        std::stop_source* stopAfterFirst = nullptr;
        int phases = 0;
        std::vector<MessageReport> reports;
    };

    // The names below `folder`, inside it.
    std::vector<std::string> NamesIn(const MemoryFiles& files, const std::string& folder)
    {
        std::vector<std::string> names;
        for (const std::string& path : files.Paths()) {
            if (path.starts_with(folder + "/")) {
                names.push_back(path.substr(folder.size() + 1));
            }
        }
        return names;
    }

    std::vector<std::string> Starting(const std::vector<std::string>& names, const std::string& prefix)
    {
        std::vector<std::string> found;
        std::copy_if(names.begin(), names.end(), std::back_inserter(found),
            [&prefix](const std::string& name) { return name.starts_with(prefix); });
        return found;
    }

    nlohmann::json Record(const MemoryFiles& files, const std::string& folder)
    {
        return nlohmann::json::parse(Text(files.Find(folder + "/vantrel-run.json")), nullptr, false);
    }

    class Destinations : public ::testing::Test {
    protected:
        JobResult Run(IDestination& destination, EarlierRule rule = EarlierRule::Refuse, std::stop_token stop = {})
        {
            if (files_.Find(kBox) == nullptr) {
                files_.AddFile(kBox, MailboxOf({ kMessageA, kMessageB }).Bytes());
            }
            JobRequest request { MailboxEntry { kBox, "box", "", "" }, rule };
            return RecoveryJob(files_).Run(request, &destination, log_, std::move(stop));
        }

        MemoryFiles files_;
        JobLog log_;
    };

    TEST_F(Destinations, MaildirDeliversEachMessageThroughTmpIntoCurDatedByItsHeader)
    {
        MaildirDestination maildir(files_, "out/box", false, true);
        JobResult result = Run(maildir);
        ASSERT_FALSE(result.refused);
        std::vector<std::string> names = NamesIn(files_, "out/box");
        std::vector<std::string> cur = Starting(names, "cur/");
        ASSERT_EQ(cur.size(), 2u);
        EXPECT_TRUE(Starting(names, "tmp/").empty());
        for (const std::string& name : cur) {
            EXPECT_TRUE(name.ends_with(":2,")) << name;
            EXPECT_TRUE(IsMaildirMessageName(name)) << name;
        }
        std::string first = Text(files_.Find("out/box/" + cur[0]));
        EXPECT_TRUE(first == kMessageA || first == kMessageB);
        int dated = 0;
        for (const std::string& name : cur) {
            if (Text(files_.Find("out/box/" + name)) == kMessageA) {
                EXPECT_EQ(files_.ModifiedTime("out/box/" + name), std::optional<int64_t>(1262599800));
                ++dated;
            }
        }
        EXPECT_EQ(dated, 1);
        EXPECT_EQ(Record(files_, "out/box")["files"].size(), 2u);
        EXPECT_EQ(files_.OpenCount(), 0u);
    }

    // A full disk cuts the second message: it stays in tmp under its own name, never in cur, and
    // the record lists it as cut.
    TEST_F(Destinations, MaildirLeavesAFailedMessageInTmpListedAsCut)
    {
        MaildirDestination maildir(files_, "out/box", false, true);
        files_.faults.diskSpace = kMessageA.size() + 700;
        JobResult result = Run(maildir);
        ASSERT_FALSE(result.refused);
        std::vector<std::string> names = NamesIn(files_, "out/box");
        ASSERT_EQ(Starting(names, "cur/").size(), 1u);
        std::vector<std::string> tmp = Starting(names, "tmp/");
        ASSERT_EQ(tmp.size(), 1u);
        EXPECT_EQ(Text(files_.Find("out/box/" + tmp[0])), kMessageB.substr(0, 700));
        ASSERT_EQ(log_.reports.size(), 2u);
        EXPECT_EQ(log_.reports[1].outcome, MessageOutcome::WriteFailed);
        EXPECT_EQ(maildir.Notes().cut, std::vector<std::string> { tmp[0] });
        // The record could not be written on a full disk; what it would say is in the notes.
        EXPECT_TRUE(result.unrecorded);
    }

    TEST_F(Destinations, MaildirLeavesAMessageWhoseMoveFailedInTmpAndTheRecordSaysSo)
    {
        MaildirDestination maildir(files_, "out/box", false, true);
        files_.onCall = [this](uint64_t) {
            for (const std::string& path : files_.Paths()) {
                if (path.starts_with("out/box/tmp/") && path.find("Q1.") != std::string::npos) {
                    files_.faults.failMove.insert(path);
                }
            }
        };
        JobResult result = Run(maildir);
        files_.onCall = nullptr;
        ASSERT_FALSE(result.unrecorded);
        std::vector<std::string> tmp = Starting(NamesIn(files_, "out/box"), "tmp/");
        ASSERT_EQ(tmp.size(), 1u);
        nlohmann::json record = Record(files_, "out/box");
        ASSERT_TRUE(record.contains("cut"));
        EXPECT_EQ(record["cut"], nlohmann::json::array({ tmp[0] }));
        EXPECT_EQ(log_.reports[1].outcome, MessageOutcome::WriteFailed);
    }

    // A stop is seen between messages: the first is delivered whole, the second never begun,
    // and nothing is left in tmp.
    TEST_F(Destinations, MaildirStoppedAfterAMessageLeavesNothingInTmp)
    {
        MaildirDestination maildir(files_, "out/box", false, true);
        std::stop_source stop;
        log_.stopAfterFirst = &stop;
        JobResult result = Run(maildir, EarlierRule::Refuse, stop.get_token());
        EXPECT_EQ(result.run.status, RunStatus::Stopped);
        std::vector<std::string> names = NamesIn(files_, "out/box");
        ASSERT_EQ(Starting(names, "cur/").size(), 1u);
        EXPECT_EQ(Text(files_.Find("out/box/" + Starting(names, "cur/")[0])), kMessageA);
        EXPECT_TRUE(Starting(names, "tmp/").empty());
        EXPECT_EQ(Record(files_, "out/box")["files"].size(), 1u);
    }

    TEST_F(Destinations, AnEarlierMaildirRunIsRefusedOrRemovedFirstButNeverTheUsersMessages)
    {
        {
            MaildirDestination first(files_, "out/box", false, true);
            ASSERT_FALSE(Run(first).refused);
        }
        files_.AddFile("out/box/cur/users-own:2,", { 'u' });
        MaildirDestination refused(files_, "out/box", false, true);
        EXPECT_EQ(Run(refused).refused.fault, DestinationFault::EarlierRun);
        MaildirDestination again(files_, "out/box", false, true);
        ASSERT_FALSE(Run(again, EarlierRule::RemoveFirst).refused);
        std::vector<std::string> cur = Starting(NamesIn(files_, "out/box"), "cur/");
        EXPECT_EQ(cur.size(), 3u); // the two of the new run, and the user's own
        EXPECT_NE(files_.Find("out/box/cur/users-own:2,"), nullptr);
    }

    // A file where the folder should be is refused before the run begins: no phase, no file.
    TEST_F(Destinations, AFolderThatCannotBeUsedIsRefusedBeforeTheRunBegins)
    {
        files_.AddFile("out", { 'x' });
        FolderDestination folder(files_, "out", FolderForm {});
        JobResult result = Run(folder);
        EXPECT_EQ(result.refused.fault, DestinationFault::FolderUnusable);
        EXPECT_EQ(log_.phases, 0);
        EXPECT_EQ(Text(files_.Find("out")), "x");
    }

    // The user's own mail_0.eml, with no record: refused as a name this run writes; with
    // --overwrite's rule replaced, since the run writes that name itself.
    TEST_F(Destinations, TheUsersNumberedFileIsANameTakenThatOnlyRemoveFirstReplaces)
    {
        files_.AddFile("out/mail_0.eml", { 'm', 'i', 'n', 'e' });
        FolderDestination refused(files_, "out", FolderForm {});
        DestinationProblem problem = Run(refused).refused;
        EXPECT_EQ(problem.fault, DestinationFault::NamesTaken);
        EXPECT_EQ(problem.name, "mail_0.eml");
        EXPECT_EQ(Text(files_.Find("out/mail_0.eml")), "mine");
        FolderDestination replacing(files_, "out", FolderForm {});
        ASSERT_FALSE(Run(replacing, EarlierRule::RemoveFirst).refused);
        EXPECT_EQ(Text(files_.Find("out/mail_0.eml")), kMessageA);
    }

    struct InPlaceCase {
        std::string name;
        bool stopped; // the second run stops after its first message
        std::vector<std::string> after; // what the folder holds then
    };

    class ReplacedInPlace : public Destinations, public ::testing::WithParamInterface<InPlaceCase> { };

    // An earlier run of three messages, the user's own mail_9.eml, then a run of two: the names
    // written again are replaced; the earlier run's third goes only once the run is whole, and
    // stays in the new record while it does not; the user's file is never touched.
    TEST_P(ReplacedInPlace, RemovesTheEarlierRunsOthersOnlyWhenWhole)
    {
        files_.AddFile(kBox, MailboxOf({ kMessageB, kMessageB, kMessageB }).Bytes());
        {
            FolderDestination first(files_, "out", FolderForm {});
            ASSERT_FALSE(Run(first, EarlierRule::ReplaceInPlace).refused);
        }
        files_.AddFile("out/mail_9.eml", { 'm', 'i', 'n', 'e' });
        files_.AddFile(kBox, MailboxOf({ kMessageA, kMessageA }).Bytes());
        std::stop_source stop;
        log_.stopAfterFirst = GetParam().stopped ? &stop : nullptr;
        FolderDestination again(files_, "out", FolderForm {});
        JobResult result = Run(again, EarlierRule::ReplaceInPlace, stop.get_token());
        ASSERT_FALSE(result.refused);
        EXPECT_FALSE(result.unrecorded);
        EXPECT_EQ(NamesIn(files_, "out"), GetParam().after);
        EXPECT_EQ(Text(files_.Find("out/mail_0.eml")), kMessageA);
        EXPECT_EQ(Text(files_.Find("out/mail_9.eml")), "mine");
        nlohmann::json listed = Record(files_, "out")["files"];
        std::vector<std::string> ours = GetParam().after;
        std::erase(ours, "mail_9.eml");
        std::erase(ours, "vantrel-run.json");
        EXPECT_EQ(listed.get<std::vector<std::string>>(), ours);
        EXPECT_TRUE(again.Notes().kept.empty());
    }

    INSTANTIATE_TEST_SUITE_P(Runs, ReplacedInPlace,
        ::testing::Values(
            InPlaceCase { "Whole", false, { "mail_0.eml", "mail_1.eml", "mail_9.eml", "vantrel-run.json" } },
            InPlaceCase {
                "Stopped", true, { "mail_0.eml", "mail_1.eml", "mail_2.eml", "mail_9.eml", "vantrel-run.json" } }),
        CaseName());

    // Checked and prepared only when a message is to be written: a mailbox that holds none
    // leaves no folder, even where one would be refused.
    TEST_F(Destinations, UntilWritingAMailboxWithoutMessagesLeavesNothing)
    {
        files_.AddFile(kBox, MailboxOf({}).Bytes());
        FolderDestination folder(files_, "out", FolderForm {});
        JobRequest request { MailboxEntry { kBox, "box", "", "" }, EarlierRule::ReplaceInPlace };
        request.untilWriting = true;
        JobResult result = RecoveryJob(files_).Run(request, &folder, log_, {});
        EXPECT_EQ(result.run.status, RunStatus::Finished);
        EXPECT_FALSE(result.prepared);
        EXPECT_FALSE(result.refused);
        EXPECT_EQ(files_.Paths(), std::vector<std::string> { kBox });
        EXPECT_EQ(log_.phases, 4);
    }

    // The window closing: the message being written ends, and nothing is written after it.
    TEST_F(Destinations, EndAtStopWritesNothingMoreNotEvenTheRecord)
    {
        files_.AddFile(kBox, MailboxOf({ kMessageA, kMessageB }).Bytes());
        FolderDestination folder(files_, "out", FolderForm {});
        JobRequest request { MailboxEntry { kBox, "box", "", "" }, EarlierRule::ReplaceInPlace };
        request.endAtStop = true;
        std::stop_source stop;
        log_.stopAfterFirst = &stop;
        JobResult result = RecoveryJob(files_).Run(request, &folder, log_, stop.get_token());
        EXPECT_EQ(result.run.status, RunStatus::Stopped);
        EXPECT_EQ(NamesIn(files_, "out"), std::vector<std::string> { "mail_0.eml" });
        EXPECT_EQ(files_.OpenCount(), 0u);
    }

    struct SubfolderCase {
        std::string name;
        std::string place;
        std::string stem;
        std::string expected;
    };

    class Subfolders : public ::testing::TestWithParam<SubfolderCase> { };

    TEST_P(Subfolders, AreNamedAsAnImapServerShowsThem)
    {
        EXPECT_EQ(MaildirDestination::SubfolderName(GetParam().place, GetParam().stem), GetParam().expected);
    }

    INSTANTIATE_TEST_SUITE_P(Names, Subfolders,
        ::testing::Values(SubfolderCase { "Top", "", "Inbox", ".Inbox" },
            SubfolderCase { "Nested", "Local Folders/Archive", "Inbox", ".Local Folders.Archive.Inbox" },
            SubfolderCase { "DotsBecomeUnderscores", "v1.2", "a.b", ".v1_2.a_b" },
            SubfolderCase { "Ampersand", "", "Q&A", ".Q&-A" },
            SubfolderCase { "NonAscii", "", "Entw\xC3\xBCrfe", ".Entw&APw-rfe" },
            SubfolderCase { "BeyondTheBasicPlane", "", "\xF0\x9F\x93\xA7", ".&2D3c5w-" }),
        CaseName());

} // namespace
} // namespace vantrel::testing
