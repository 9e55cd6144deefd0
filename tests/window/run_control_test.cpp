// A whole run as the window drives it, with the test as the UI thread: the worker's changes
// in their order, the message files in the folder beside the mailbox, the stop on a close,
// and a thread that cannot be made.
#include "output/output_folder.h"
#include "output/utf8_path.h"
#include "support/case_name.h"
#include "support/forwarding_files.h"
#include "support/mailbox_builder.h"
#include "support/memory_files.h"
#include "support/platform.h"
#include "window/run_control.h"
#include "window/window_view.h"
#include "window/worker_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

    using namespace testing;

    // The UI thread's message queue, reduced to what the carrier asks of it.
    class WaitingHost final : public ICarrierHost {
    public:
        void RequestDrain() override
        {
            std::lock_guard lock(mutex_);
            ++requests_;
            wake_.notify_one();
        }
        void StartFrame() override { }

        // Waits up to a minute for a drain request; false when none came.
        bool WaitForRequest()
        {
            std::unique_lock lock(mutex_);
            bool came = wake_.wait_for(lock, std::chrono::minutes(1), [this] { return requests_ > 0; });
            requests_ = 0;
            return came;
        }

    private:
        std::mutex mutex_;
        std::condition_variable wake_;
        int requests_ = 0;
    };

    class RunView final : public IWindowView {
    public:
        void SetStep(const std::string& text) override { seen.push_back(text); }
        void ShowEnvelope(bool open) override { seen.push_back(open ? "[open]" : "[closed]"); }
        void SetProgressRange(int, int) override { }
        void SetProgressPos(int) override { }
        void ShowIdle() override { seen.push_back("[idle]"); }
        void ReleaseWorker() override
        {
            seen.push_back("[release]");
            control->Release();
        }

        TRunControl* control = nullptr;
        std::vector<std::string> seen;
    };

    class RunControlTest : public ::testing::Test {
    protected:
        RunControlTest() { view_.control = &control_; }

        // Carries out the worker's changes until it has released itself.
        void RunToTheEnd()
        {
            while (control_.workerThread != nullptr) {
                ASSERT_TRUE(host_.WaitForRequest()) << "the worker went quiet";
                control_.Owner().Drain();
            }
        }

        // One whole run of `box` on `files`, as the window starts it.
        void RunOn(MemoryFiles& files, const std::string& box)
        {
            TRunSeams seams;
            seams.files = &files;
            ASSERT_TRUE(control_.Start(box, seams));
            RunToTheEnd();
        }

        TempFolder folder_;
        WaitingHost host_;
        RunView view_;
        TRunControl control_ { view_, host_ };
    };

    // A name beyond ASCII, so that the path stays UTF-8 from the dialog to the folder and the line.
    TEST_F(RunControlTest, RunsEveryPhaseAndWritesIntoTheFolderBesideTheMailbox)
    {
        MailboxBuilder mailbox(0x10000);
        mailbox.Chain(Consecutive(0x1000, 2), MessageText(700, 1)).Chain(Consecutive(0x2000, 1), MessageText(90, 2));
        const std::filesystem::path path = folder_.Path() / std::u8string(u8"Caixa de sa\u00edda.dbx");
        mailbox.Save(path);
        ASSERT_TRUE(control_.Start(Utf8FromPath(path), TRunSeams {}));
        RunToTheEnd();
        EXPECT_EQ(view_.seen,
            (std::vector<std::string> { "[closed]", "Sorting 3 items...", "Analizing 3 items...", "[open]",
                "Recovering 2 messages...",
                "2 messages from 2 has been successfully recovered into Caixa de sa\xc3\xad"
                "da.",
                "[idle]", "[release]" }));
        const std::filesystem::path folder = folder_.Path() / std::u8string(u8"Caixa de sa\u00edda");
        EXPECT_EQ(ReadFile(folder / "mail_0.eml"), MessageText(700, 1));
        EXPECT_EQ(ReadFile(folder / "mail_1.eml"), MessageText(90, 2));
        EXPECT_EQ(LiveWorkerThreads(), 0);
    }

    // Every phase still shows, with zero counts, before the line that says why.
    TEST_F(RunControlTest, AMissingMailboxEndsOnALineThatSaysSo)
    {
        ASSERT_TRUE(control_.Start((folder_ / "Gone.dbx").string(), TRunSeams {}));
        RunToTheEnd();
        ASSERT_EQ(view_.seen.size(), 8u);
        EXPECT_EQ(std::vector<std::string>(view_.seen.begin(), view_.seen.begin() + 5),
            (std::vector<std::string> {
                "[closed]", "Sorting 0 items...", "Analizing 0 items...", "[open]", "Recovering 0 messages..." }));
        const std::string& last = view_.seen[5];
        EXPECT_NE(last.find("Gone.dbx"), std::string::npos) << last;
        EXPECT_EQ(last.find("successfully"), std::string::npos) << last;
        EXPECT_FALSE(std::filesystem::exists(folder_ / "Gone"));
    }

    // The close: whatever the worker queued is dropped, the worker is waited for, and its
    // handle is released once.
    TEST_F(RunControlTest, StopWaitsForTheWorkerAndCarriesOutNothingMore)
    {
        MailboxBuilder mailbox(0x100000);
        for (size_t at = 0x1000; at + 528 <= 0x100000; at += 0x1000) {
            mailbox.Chain({ at }, MessageText(100, static_cast<unsigned>(at)));
        }
        mailbox.Save(folder_ / "Big.dbx");
        ASSERT_TRUE(control_.Start((folder_ / "Big.dbx").string(), TRunSeams {}));
        control_.Stop();
        EXPECT_EQ(control_.workerThread, nullptr);
        EXPECT_EQ(LiveWorkerThreads(), 0);
        control_.Owner().Drain();
        EXPECT_TRUE(view_.seen.empty());
        control_.Stop(); // a second close finds nothing to stop
        EXPECT_EQ(LiveWorkerThreads(), 0);
    }

    // The platform's files, with the opening of one output held until the test lets it go.
    class HoldingFiles final : public ForwardingFiles {
    public:
        explicit HoldingFiles(std::string heldName)
            : heldName_(std::move(heldName))
        {
        }

        FileHandle OpenOutput(const std::string& path, OutputMode mode, FileError* error) override
        {
            if (path.ends_with(heldName_)) {
                std::unique_lock lock(mutex_);
                reached_ = true;
                wake_.notify_all();
                wake_.wait(lock, [this] { return released_; });
            }
            return ForwardingFiles::OpenOutput(path, mode, error);
        }

        bool WaitUntilReached()
        {
            std::unique_lock lock(mutex_);
            return wake_.wait_for(lock, std::chrono::minutes(1), [this] { return reached_; });
        }
        void Release()
        {
            std::lock_guard lock(mutex_);
            released_ = true;
            wake_.notify_all();
        }

    private:
        std::string heldName_;
        std::mutex mutex_;
        std::condition_variable wake_;
        bool reached_ = false;
        bool released_ = false;
    };

    MailboxBuilder TenMessages(unsigned version)
    {
        MailboxBuilder mailbox(0x10000);
        for (unsigned m = 0; m < 10; ++m) {
            mailbox.Chain({ 0x1000 + m * 0x1000 }, MessageText(100 + m, version * 100 + m));
        }
        return mailbox;
    }

    MailboxBuilder OneMessage()
    {
        MailboxBuilder mailbox(0x10000);
        mailbox.Chain({ 0x1000 }, MessageText(50, 7));
        return mailbox;
    }

    // Recovering a mailbox again replaces the earlier files in place: a close halfway leaves
    // every message there, each either as before or as new, all of them in the record.
    TEST_F(RunControlTest, ARunAgainStoppedHalfwayLeavesNoMessageLessThanBefore)
    {
        const std::filesystem::path box = folder_ / "Inbox.dbx";
        TenMessages(1).Save(box);
        ASSERT_TRUE(control_.Start(box.string(), TRunSeams {}));
        RunToTheEnd();
        std::vector<std::string> before = ListFolder(folder_ / "Inbox");
        ASSERT_EQ(before.size(), 11u);

        TenMessages(2).Save(box);
        HoldingFiles files("mail_3.eml");
        ASSERT_TRUE(control_.Start(box.string(), TRunSeams { &files }));
        ASSERT_TRUE(files.WaitUntilReached());
        std::thread closing([this] { control_.Stop(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        files.Release();
        closing.join();

        EXPECT_EQ(ListFolder(folder_ / "Inbox"), before);
        for (unsigned m = 0; m < 10; ++m) {
            std::string text = ReadFile(folder_ / "Inbox" / ("mail_" + std::to_string(m) + ".eml"));
            bool renewed = text == MessageText(100 + m, 200 + m);
            EXPECT_TRUE(renewed || (m > 3 && text == MessageText(100 + m, 100 + m))) << "mail_" << m;
        }
        std::string record = ReadFile(folder_ / "Inbox" / "vantrel-run.json");
        for (const std::string& name : before) {
            EXPECT_TRUE(name == "vantrel-run.json" || record.find('"' + name + '"') != std::string::npos) << name;
        }
    }

    // A whole run again leaves only its own files: what the earlier run wrote beyond them goes.
    TEST_F(RunControlTest, ARunAgainRemovesWhatIsLeftOfTheEarlierOne)
    {
        const std::filesystem::path box = folder_ / "Inbox.dbx";
        TenMessages(1).Save(box);
        ASSERT_TRUE(control_.Start(box.string(), TRunSeams {}));
        RunToTheEnd();
        MailboxBuilder fewer(0x10000);
        fewer.Chain({ 0x1000 }, MessageText(50, 7));
        fewer.Save(box);
        ASSERT_TRUE(control_.Start(box.string(), TRunSeams {}));
        RunToTheEnd();
        EXPECT_EQ(ListFolder(folder_ / "Inbox"), (std::vector<std::string> { "mail_0.eml", "vantrel-run.json" }));
        EXPECT_EQ(ReadFile(folder_ / "Inbox" / "mail_0.eml"), MessageText(50, 7));
    }

    // A run again replaces its earlier files with files of its own: a second name that the
    // user gave one of them (a hard link) keeps what it held.
    TEST_F(RunControlTest, ARunAgainNeverWritesThroughAHardLink)
    {
        const std::filesystem::path box = folder_ / "Inbox.dbx";
        TenMessages(1).Save(box);
        ASSERT_TRUE(control_.Start(box.string(), TRunSeams {}));
        RunToTheEnd();
        std::error_code linked;
        std::filesystem::create_hard_link(folder_ / "Inbox" / "mail_0.eml", folder_ / "kept.eml", linked);
        if (linked) {
            GTEST_SKIP() << "no hard link can be made here: " << linked.message();
        }
        TenMessages(2).Save(box);
        ASSERT_TRUE(control_.Start(box.string(), TRunSeams {}));
        RunToTheEnd();
        EXPECT_EQ(ReadFile(folder_ / "kept.eml"), MessageText(100, 100));
        EXPECT_EQ(ReadFile(folder_ / "Inbox" / "mail_0.eml"), MessageText(100, 200));
        EXPECT_EQ(ListFolder(folder_ / "Inbox").size(), 11u);
    }

    // Only the files that the window's record lists are its earlier run's: a numbered file of
    // the user's stays.
    TEST_F(RunControlTest, ANumberedFileThatNoRecordListsStays)
    {
        const std::filesystem::path box = folder_ / "Inbox.dbx";
        TenMessages(1).Save(box);
        ASSERT_TRUE(control_.Start(box.string(), TRunSeams {}));
        RunToTheEnd();
        WriteFile(folder_ / "Inbox" / "mail_12.eml", { 'm', 'i', 'n', 'e' });
        MailboxBuilder fewer(0x10000);
        fewer.Chain({ 0x1000 }, MessageText(50, 7));
        fewer.Save(box);
        ASSERT_TRUE(control_.Start(box.string(), TRunSeams {}));
        RunToTheEnd();
        EXPECT_EQ(ListFolder(folder_ / "Inbox"),
            (std::vector<std::string> { "mail_0.eml", "mail_12.eml", "vantrel-run.json" }));
        EXPECT_EQ(ReadFile(folder_ / "Inbox" / "mail_12.eml"), "mine");
    }

    // A run of ten messages, on the memory file system, into the folder beside the mailbox.
    class InMemoryRun : public RunControlTest {
    protected:
        InMemoryRun() { files_.AddFile(box_, TenMessages(1).Bytes()); }

        // What the file holds, or "<missing>".
        std::string Held(const std::string& path) const
        {
            const std::vector<unsigned char>* bytes = files_.Find(path);
            return bytes == nullptr ? std::string("<missing>") : std::string(bytes->begin(), bytes->end());
        }

        // The window's last line: before it come only the idle state and the release.
        std::string LastLine() const
        {
            return view_.seen.size() < 3 ? std::string("<none>") : view_.seen[view_.seen.size() - 3];
        }

        MemoryFiles files_;
        const std::string box_ = "box/Inbox.dbx";
        const std::string out_ = FolderBeside(box_); // with the platform's separator
    };

    // With no record in the folder, nothing there is an earlier run's: a name that the run writes
    // is replaced, as the window does, and a file under any other name stays as the user left it.
    TEST_F(InMemoryRun, WithoutARecordOnlyTheNamesItWritesAreReplaced)
    {
        files_.AddFile(JoinPath(out_, "mail_5.eml"), { 'f', 'i', 'v', 'e' });
        files_.AddFile(JoinPath(out_, "mail_99.eml"), { 'm', 'i', 'n', 'e' });
        RunOn(files_, box_);
        EXPECT_EQ(Held(JoinPath(out_, "mail_5.eml")), MessageText(105, 105));
        EXPECT_EQ(Held(JoinPath(out_, "mail_99.eml")), "mine")
            << "a file that no run of this mailbox writes was removed";
        EXPECT_EQ(files_.Paths().size(), 13u); // the mailbox, ten messages, mail_99.eml, the record
        EXPECT_NE(LastLine().find("10 messages from 10 has been successfully recovered"), std::string::npos)
            << LastLine();
    }

    // After that run, a run again removes the messages its record lists and no others.
    TEST_F(InMemoryRun, AfterARunWithoutARecordTheUsersFilesStillStay)
    {
        files_.AddFile(JoinPath(out_, "mail_99.eml"), { 'm', 'i', 'n', 'e' });
        RunOn(files_, box_);
        files_.AddFile(box_, OneMessage().Bytes());
        RunOn(files_, box_);
        std::vector<std::string> expected
            = { box_, JoinPath(out_, "mail_0.eml"), JoinPath(out_, "mail_99.eml"), JoinPath(out_, "vantrel-run.json") };
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files_.Paths(), expected);
    }

    // As under Wine, where a link looks like a plain file: one under a name that the run
    // writes is replaced, and one under a name of the earlier run's is left; what each leads
    // to keeps its bytes.
    TEST_F(InMemoryRun, LinksThatLookLikeFilesNeverChangeWhatTheyLeadTo)
    {
        RunOn(files_, box_);
        files_.AddFile("home/mine.txt", { 'm', 'i', 'n', 'e' });
        files_.AddLink(JoinPath(out_, "mail_0.eml"), "home/mine.txt", LinkShows::AsItsTarget);
        files_.AddLink(JoinPath(out_, "mail_9.eml"), "home/mine.txt", LinkShows::AsItsTarget);
        files_.AddFile(box_, OneMessage().Bytes());
        RunOn(files_, box_);
        EXPECT_EQ(Held("home/mine.txt"), "mine");
        EXPECT_EQ(Held(JoinPath(out_, "mail_0.eml")), MessageText(50, 7));
        EXPECT_NE(LastLine().find("1 file of the earlier run was left where it is."), std::string::npos) << LastLine();
    }

    // Every step on the folder goes through the file layer, so each can fail. An earlier
    // file that cannot be removed stays in the record, for the next run to replace.
    TEST_F(InMemoryRun, AnEarlierFileThatCannotBeRemovedStaysInTheRecord)
    {
        RunOn(files_, box_);
        ASSERT_NE(files_.Find(JoinPath(out_, "mail_9.eml")), nullptr);
        files_.AddFile(box_, OneMessage().Bytes());
        files_.faults.failRemove = { JoinPath(out_, "mail_4.eml") };
        view_.seen.clear();
        RunOn(files_, box_);
        std::vector<std::string> expected
            = { box_, JoinPath(out_, "mail_0.eml"), JoinPath(out_, "mail_4.eml"), JoinPath(out_, "vantrel-run.json") };
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files_.Paths(), expected);
        std::string text = Held(JoinPath(out_, "vantrel-run.json"));
        EXPECT_NE(text.find("\"mail_0.eml\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"mail_4.eml\""), std::string::npos) << text;
        EXPECT_NE(LastLine().find("1 messages from 1"), std::string::npos) << LastLine();
    }

    struct InTheWayCase {
        const char* name;
        const char* place; // below the mailbox's folder; "" is the message folder itself
        bool link; // a link to a file or folder outside, else a folder
        std::string said; // in the last line
    };

    void PrintTo(const InTheWayCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class WindowInTheWay : public RunControlTest, public ::testing::WithParamInterface<InTheWayCase> { };

    // Whatever of the user's stands where the window writes is left as it was, and the last
    // line says that something was not written.
    TEST_P(WindowInTheWay, IsLeftAloneAndSaid)
    {
        const InTheWayCase& c = GetParam();
        if (std::string missing = Missing(c.link ? Feature::Links : Feature::None); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        MailboxBuilder mailbox(0x10000);
        mailbox.Chain({ 0x1000 }, MessageText(100, 1));
        mailbox.Save(folder_ / "Inbox.dbx");
        std::filesystem::create_directories(folder_ / "outside");
        WriteFile(folder_ / "outside" / "mine.txt", { 'm', 'i', 'n', 'e' });
        std::filesystem::path place = std::string(c.place).empty() ? folder_ / "Inbox" : folder_ / "Inbox" / c.place;
        std::filesystem::create_directories(place.parent_path());
        if (c.link) {
            std::filesystem::path target = folder_ / "outside" / (std::string(c.place).empty() ? "" : "mine.txt");
            ASSERT_TRUE(MakeLink(target, place));
        } else {
            std::filesystem::create_directories(place);
        }
        ASSERT_TRUE(control_.Start((folder_ / "Inbox.dbx").string(), TRunSeams {}));
        RunToTheEnd();
        ASSERT_GE(view_.seen.size(), 3u);
        const std::string& last = view_.seen[view_.seen.size() - 3];
        EXPECT_EQ(last.find("successfully"), std::string::npos) << last;
        EXPECT_NE(last.find(c.said), std::string::npos) << last;
        EXPECT_EQ(ListFolder(folder_ / "outside"), std::vector<std::string> { "mine.txt" });
        EXPECT_EQ(ReadFile(folder_ / "outside" / "mine.txt"), "mine");
    }

    INSTANTIATE_TEST_SUITE_P(Places, WindowInTheWay,
        ::testing::Values(InTheWayCase { "FolderIsALink", "", true, "Inbox" },
            InTheWayCase { "RecordIsALink", "vantrel-run.json", true, "vantrel-run.json" },
            InTheWayCase { "RecordIsAFolder", "vantrel-run.json", false, "vantrel-run.json" },
            InTheWayCase { "MessageIsALink", "mail_0.eml", true, "could not be written: is a link" }),
        CaseName());

    struct StackProbe {
        size_t stackSize = 0;
        std::atomic<bool> finished { false };
    };

    int MeasureStack(void* argument)
    {
        auto* probe = static_cast<StackProbe*>(argument);
        probe->stackSize = ThisThreadStackSize();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        probe->finished = true;
        return 0;
    }

    // 1 MiB, not the platform's default (8 MiB on Linux); waited for before its handle goes.
    TEST(WorkerThreads, HaveTheirOwnStackAndAreWaitedFor)
    {
        StackProbe probe;
        WorkerThread thread = CreateWorkerThread(MeasureStack, &probe);
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(LiveWorkerThreads(), 1);
        WaitForWorkerThread(thread);
        EXPECT_TRUE(probe.finished);
        ReleaseWorkerThread(thread);
        EXPECT_EQ(LiveWorkerThreads(), 0);
        EXPECT_GE(probe.stackSize, kWorkerStackSize);
        EXPECT_LT(probe.stackSize, 2 * kWorkerStackSize);
    }

    TEST_F(RunControlTest, AThreadThatCannotBeMadeLeavesTheWindowIdle)
    {
        TRunSeams seams;
        seams.workerStackSize = size_t { 1 } << 62;
        EXPECT_FALSE(control_.Start((folder_ / "Inbox.dbx").string(), seams));
        EXPECT_EQ(control_.workerThread, nullptr);
        EXPECT_EQ(LiveWorkerThreads(), 0);
    }

} // namespace
} // namespace vantrel
