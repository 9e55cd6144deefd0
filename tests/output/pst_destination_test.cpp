// The .pst destination on the memory file system: one file the structure check accepts, written
// under a name of its own until it is whole; what a stop, a full disk or a failed write leave; the
// earlier-run rules; and a store's mailboxes as folders of one file.
#include "front/recovery_job.h"
#include "output/output_names.h"
#include "output/pst_destination.h"
#include "output_support.h"
#include "pst/pst_checker.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace vantrel::testing {
namespace {

    const std::string kMessageA = "Date: Mon, 4 Jan 2010 10:10:00 +0000\r\nSubject: a\r\n\r\nfirst body\r\n";
    const std::string kMessageB = "Subject: b\r\nContent-Type: text/plain\r\n\r\n" + std::string(3000, 'b') + "\r\n";
    // Larger than the writer holds back before it writes: a full disk meets it while messages come.
    const std::string kLargeMessage = "Subject: large\r\n\r\n" + [] {
        std::string lines;
        for (int i = 0; i < 20000; ++i) {
            lines += std::string(76, static_cast<char>('a' + i % 26)) + "\r\n";
        }
        return lines;
    }();
    constexpr uint32_t kFolderNode = 0x02;
    constexpr uint32_t kMessageNode = 0x04;

    class StopAfterFirst final : public JobObserver {
    public:
        void MessageRecorded(const MessageReport& message, const MessageRecord* /*record*/) override
        {
            reports.push_back(message);
            if (stop != nullptr) {
                stop->request_stop();
            }
        }

        std::stop_source* stop = nullptr;
        std::vector<MessageReport> reports;
    };

    class PstDestinations : public ::testing::Test {
    protected:
        // One mailbox into `destination`, then the destination closed, as the command line does.
        DestinationProblem Run(IDestination& destination, EarlierRule rule = EarlierRule::Refuse,
            const std::string& box = kBox, const std::string& place = "")
        {
            if (files_.Find(box) == nullptr) {
                files_.AddFile(box, MailboxOf(messages_).Bytes());
            }
            JobRequest request { MailboxEntry { box, box.substr(0, box.find('.')), place, "" }, rule };
            result_ = RecoveryJob(files_).Run(request, &destination, log_, stop_.get_token());
            return result_.refused;
        }

        // The names in "out", the record and temporary files too.
        std::vector<std::string> Names() const { return OutputNames(files_); }

        bool HasTemporary() const
        {
            std::vector<std::string> names = Names();
            return std::any_of(names.begin(), names.end(),
                [](const std::string& name) { return name.starts_with(".vantrel-") || name.ends_with(".tmp"); });
        }

        pst::PstChecker Check(const std::string& path) const
        {
            const std::vector<unsigned char>* bytes = files_.Find(path);
            EXPECT_NE(bytes, nullptr) << path;
            return pst::PstChecker(bytes == nullptr ? std::span<const uint8_t>() : std::span(*bytes));
        }

        nlohmann::json Record() const
        {
            return nlohmann::json::parse(Text(files_.Find("out/vantrel-run.json")), nullptr, false);
        }

        std::vector<std::string> messages_ { kMessageA, kMessageB };
        MemoryFiles files_;
        StopAfterFirst log_;
        std::stop_source stop_;
        JobResult result_;
    };

    TEST_F(PstDestinations, ARunWritesOneWholePstThatTheRecordLists)
    {
        PstDestination pst(files_, kOut, "box", stop_.get_token());
        ASSERT_FALSE(Run(pst));
        // Until it is closed, nothing stands under the .pst's name.
        EXPECT_EQ(files_.Find("out/box.pst"), nullptr);
        ASSERT_FALSE(pst.Close());
        EXPECT_EQ(Names(), (std::vector<std::string> { "box.pst", "vantrel-run.json" }));
        pst::PstChecker checker = Check("out/box.pst");
        EXPECT_TRUE(checker.Problems().empty()) << checker.Problems().front();
        EXPECT_EQ(checker.NodesOfType(kMessageNode), 2u);
        nlohmann::json record = Record();
        EXPECT_EQ(record["files"], nlohmann::json::array({ "box.pst" }));
        EXPECT_TRUE(IsOwnOutputName("box.pst", record["mailbox"].get<std::string>()));
        EXPECT_EQ(files_.OpenCount(), 0u);
    }

    struct FailureCase {
        std::string name;
        bool stop = false;
        uint64_t diskSpace = FileFaults::kForever;
        uint64_t failWrite = 0;
        bool earlierRun = false; // an earlier run's .pst and record are there, and --overwrite is given
        bool messageFails = false; // a message's write fails, not the file's end
    };

    // Stands for a disk that is full once the messages are written, before the file's end is.
    constexpr uint64_t kFullAtTheEnd = 1;

    class PstFailures : public PstDestinations, public ::testing::WithParamInterface<FailureCase> { };

    // Halfway between what a whole run of `messages` stores before its file is closed and in all.
    uint64_t SpaceUpToTheEnd(const std::vector<std::string>& messages)
    {
        MemoryFiles files;
        files.AddFile(kBox, MailboxOf(messages).Bytes());
        PstDestination pst(files, kOut, "box");
        StopAfterFirst log;
        RecoveryJob(files).Run({ MailboxEntry { kBox, "box", "", "" }, EarlierRule::Refuse }, &pst, log, {});
        uint64_t before = 0;
        for (const FileEvent& event : files.events) {
            before += event.op == FileOp::Write && event.ok ? event.count : 0;
        }
        EXPECT_FALSE(pst.Close());
        uint64_t size = files.Find("out/box.pst")->size();
        EXPECT_GT(size, before);
        return (before + size) / 2;
    }

    // Whatever cut the run short, no .pst and no temporary file stay, closing says it failed, and
    // an earlier run's .pst and record stay as they were.
    TEST_P(PstFailures, LeaveNothingUnderTheNameAndNoTemporaryFile)
    {
        const FailureCase& failure = GetParam();
        std::vector<unsigned char> earlier;
        EarlierRule rule = EarlierRule::Refuse;
        if (failure.earlierRun) {
            PstDestination first(files_, kOut, "box");
            ASSERT_FALSE(Run(first));
            ASSERT_FALSE(first.Close());
            earlier = *files_.Find("out/box.pst");
            rule = EarlierRule::RemoveFirst;
        }
        std::string record = Text(files_.Find("out/vantrel-run.json"));
        messages_ = { kMessageA, kLargeMessage, kMessageB };
        files_.Remove(kBox);
        log_.reports.clear();
        log_.stop = failure.stop ? &stop_ : nullptr;
        files_.faults.diskSpace = failure.diskSpace == kFullAtTheEnd ? SpaceUpToTheEnd(messages_) : failure.diskSpace;
        files_.faults.failWrite = failure.failWrite;
        PstDestination pst(files_, kOut, "box", stop_.get_token());
        ASSERT_FALSE(Run(pst, rule));
        bool messageFailed = std::any_of(log_.reports.begin(), log_.reports.end(),
            [](const MessageReport& report) { return report.outcome == MessageOutcome::WriteFailed; });
        EXPECT_EQ(messageFailed, failure.messageFails);
        EXPECT_EQ(bool(pst.EndMailbox(!failure.messageFails && !failure.stop)), failure.messageFails);
        DestinationProblem closed = pst.Close();
        EXPECT_TRUE(closed);
        EXPECT_EQ(closed.name, "box.pst");
        EXPECT_FALSE(HasTemporary());
        EXPECT_EQ(files_.OpenCount(), 0u);
        if (failure.earlierRun) {
            ASSERT_NE(files_.Find("out/box.pst"), nullptr);
            EXPECT_TRUE(*files_.Find("out/box.pst") == earlier);
        } else {
            EXPECT_EQ(files_.Find("out/box.pst"), nullptr);
        }
        EXPECT_EQ(Text(files_.Find("out/vantrel-run.json")), record);
    }

    INSTANTIATE_TEST_SUITE_P(Cases, PstFailures,
        ::testing::Values(FailureCase { "StopAfterTheFirstMessage", true },
            FailureCase { "FullDiskWhileWritingMessages", false, 200000, 0, false, true },
            FailureCase { "FullDiskWhenFinishing", false, kFullAtTheEnd },
            FailureCase { "FailedWrite", false, FileFaults::kForever, 1, false, true },
            FailureCase { "StopOverAnEarlierRun", true, FileFaults::kForever, 0, true }),
        CaseName());

    TEST_F(PstDestinations, AnEarlierRunIsRefusedAndWithOverwriteReplacedByTheNewFile)
    {
        {
            PstDestination first(files_, kOut, "box");
            ASSERT_FALSE(Run(first));
            ASSERT_FALSE(first.Close());
        }
        uint64_t old = files_.FileNumber("out/box.pst");
        PstDestination refused(files_, kOut, "box");
        EXPECT_EQ(Run(refused).fault, DestinationFault::EarlierRun);
        EXPECT_FALSE(refused.Close());
        EXPECT_EQ(files_.FileNumber("out/box.pst"), old);
        PstDestination replacing(files_, kOut, "box");
        ASSERT_FALSE(Run(replacing, EarlierRule::RemoveFirst));
        ASSERT_FALSE(replacing.Close());
        EXPECT_NE(files_.FileNumber("out/box.pst"), old);
        EXPECT_TRUE(Check("out/box.pst").Problems().empty());
        EXPECT_EQ(Names(), (std::vector<std::string> { "box.pst", "vantrel-run.json" }));
    }

    // With no record, or one that does not list it, a .pst under the name is the user's: never replaced.
    TEST_F(PstDestinations, TheUsersOwnPstIsNeverReplaced)
    {
        files_.AddFile("out/box.pst", { 'm', 'i', 'n', 'e' });
        for (EarlierRule rule : { EarlierRule::Refuse, EarlierRule::RemoveFirst }) {
            PstDestination pst(files_, kOut, "box");
            DestinationProblem problem = Run(pst, rule);
            EXPECT_EQ(problem.fault, DestinationFault::OthersFile);
            EXPECT_EQ(problem.name, "box.pst");
            EXPECT_FALSE(pst.Close());
        }
        EXPECT_EQ(Text(files_.Find("out/box.pst")), "mine");
        EXPECT_EQ(Names(), std::vector<std::string> { "box.pst" });
    }

    // A store's mailboxes, one in a nested place, go into one file, a folder each.
    TEST_F(PstDestinations, AStoreGivesOneFileWithAFolderPerMailbox)
    {
        PstDestination single(files_, "single", "box");
        ASSERT_FALSE(Run(single));
        ASSERT_FALSE(single.Close());
        size_t oneFolder = Check("single/box.pst").NodesOfType(kFolderNode);

        PstDestination store(files_, kOut, "Mail");
        ASSERT_FALSE(Run(store, EarlierRule::Refuse, "Mail/Inbox.dbx"));
        ASSERT_FALSE(Run(store, EarlierRule::Refuse, "Mail/Archive/Inbox.dbx", "Archive"));
        ASSERT_FALSE(store.Close());
        EXPECT_EQ(Names(), (std::vector<std::string> { "Mail.pst", "vantrel-run.json" }));
        pst::PstChecker checker = Check("out/Mail.pst");
        EXPECT_TRUE(checker.Problems().empty());
        EXPECT_EQ(checker.NodesOfType(kFolderNode), oneFolder + 1);
        EXPECT_EQ(checker.NodesOfType(kMessageNode), 4u);
        EXPECT_TRUE(IsOwnOutputName("Mail.pst", Record()["mailbox"].get<std::string>()));
    }

    // The category as the file holds it, in UTF-16LE (the writer does not encode the file).
    bool HoldsIncompleteCategory(const std::vector<unsigned char>& file)
    {
        std::string wide;
        for (const char* c = pst::kIncompleteCategory; *c != 0; ++c) {
            wide += *c;
            wide += '\0';
        }
        return std::search(file.begin(), file.end(), wide.begin(), wide.end()) != file.end();
    }

    // A message whose chain breaks goes in as far as it goes, marked; a whole one is not marked.
    TEST_F(PstDestinations, AMessageCutByABrokenChainGoesInMarked)
    {
        PstDestination whole(files_, "whole", "box");
        ASSERT_FALSE(Run(whole));
        ASSERT_FALSE(whole.Close());
        EXPECT_FALSE(HoldsIncompleteCategory(*files_.Find("whole/box.pst")));

        MailboxBuilder mailbox = MailboxOf({ kMessageA });
        mailbox.Chunk(5000, 0x7FFFFFF0, "Subject: cut\r\n\r\nthe first part");
        files_.AddFile("cut.dbx", mailbox.Bytes());
        log_.reports.clear();
        PstDestination pst(files_, kOut, "cut");
        ASSERT_FALSE(Run(pst, EarlierRule::Refuse, "cut.dbx"));
        ASSERT_FALSE(pst.Close());
        ASSERT_EQ(log_.reports.size(), 2u);
        EXPECT_EQ(log_.reports[1].outcome, MessageOutcome::ChainBroken);
        pst::PstChecker checker = Check("out/cut.pst");
        EXPECT_TRUE(checker.Problems().empty());
        EXPECT_EQ(checker.NodesOfType(kMessageNode), 2u);
        EXPECT_TRUE(HoldsIncompleteCategory(*files_.Find("out/cut.pst")));
    }

    TEST(PstFolderNames, FlattenAPlaceIntoTheName)
    {
        EXPECT_EQ(PstDestination::FolderName("", "Inbox"), "Inbox");
        EXPECT_EQ(PstDestination::FolderName("Archive/2003", "Inbox"), "Archive - 2003 - Inbox");
        EXPECT_EQ(PstDestination::FolderName("./Old\\", "Sent"), "Old - Sent");
    }

} // namespace
} // namespace vantrel::testing
