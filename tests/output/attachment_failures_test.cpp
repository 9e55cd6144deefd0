// Attachments that cannot be written are told one by one, leave no cut file and no empty
// folder behind, and never cost the message its own file.
#include "output/mailbox_output.h"
#include "output_support.h"
#include "support/attachment_mail.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vantrel::testing {
namespace {

    // Hands every message that ends to the output, as a front end does.
    class OutputObserver final : public RunObserver {
    public:
        // Keeps a reference only, so the output must outlive the observer.
        explicit OutputObserver(MailboxOutput& output)
            : output_(output)
        {
        }
        // The output hears of the message's end first, then the report is kept for the test to
        // inspect.
        void MessageEnded(const MessageReport& report) override
        {
            output_.MessageEnded(report);
            reports.push_back(report);
        }
        std::vector<MessageReport> reports;

    private:
        MailboxOutput& output_;
    };

    struct FailureCase {
        std::string name;
        // Gets the message's size so that a case can set a limit relative to it.
        std::function<void(FileFaults&, size_t messageSize)> fault;
        std::vector<std::pair<std::string, FileError>> failed; // below out/mail_0.attachments/
        // Names inside the attachments folder, in byte order, because the test compares them with
        // a sorted list.
        std::vector<std::string> saved;
    };

    void PrintTo(const FailureCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class AttachmentFailures : public ::testing::TestWithParam<FailureCase> { };

    // Runs a recovery of one message with three attachments under a fault, then compares three
    // accounts of the result: the failures told, the files actually stored and the files the
    // output lists as saved. The message itself must come out complete in each case.
    TEST_P(AttachmentFailures, AreToldAndLeaveNothingCut)
    {
        const FailureCase& c = GetParam();
        AttachmentMail mail = ThreeAttachments("report");
        MemoryFiles files;
        c.fault(files.faults, mail.text.size());
        files.AddFile(kBox, MailboxOf({ mail.text }).Bytes());
        MailboxOutput output(
            files, OutputPlan { kOut, "box", OutputFormat::Eml, NameStyle::Number, false, false, false, true });
        OutputObserver observer(output);
        // The output takes part in two ways: its sink receives what the run writes, and the
        // observer tells it when a message has ended.
        RecoveryRun(files).Run({ kBox, kOut }, observer, output.Sink());

        ASSERT_EQ(observer.reports.size(), 1u);
        EXPECT_EQ(observer.reports[0].outcome, MessageOutcome::Complete);
        EXPECT_EQ(Text(files.Find("out/mail_0.eml")), mail.text);
        std::vector<std::pair<std::string, FileError>> failed;
        for (const AttachmentFailure& failure : output.AttachmentFailures()) {
            failed.emplace_back(failure.file, failure.error);
        }
        // Compared without sorting, so the order in which failures are told is checked as well.
        EXPECT_EQ(failed, c.failed);
        std::vector<std::string> stored;
        for (const std::string& path : OutputNames(files)) {
            if (path.starts_with("mail_0.attachments/")) {
                stored.push_back(path.substr(path.find('/') + 1));
                // An empty file left behind by a failed attachment would show here.
                EXPECT_GT(files.Find("out/" + path)->size(), 0u) << path;
            }
        }
        // There may be no entry at all when nothing was saved, so the first one is read only after
        // the check.
        std::vector<std::string> listed
            = output.Attachments().empty() ? std::vector<std::string> {} : output.Attachments()[0].files;
        std::ranges::sort(listed);
        EXPECT_EQ(stored, c.saved);
        EXPECT_EQ(listed, c.saved);
        // With no attachment saved the folder itself must be gone; with at least one it must stay.
        EXPECT_EQ(
            files.Inspect("out/mail_0.attachments").kind, c.saved.empty() ? EntryKind::Missing : EntryKind::Folder);
        // A failed write must close its file too.
        EXPECT_EQ(files.OpenCount(), 0u);
    }

    // In DiskFull the message's own file takes all but 100 bytes of the space, and none of the
    // three attachments fits in what is left, so each is told and the folder goes. In
    // NameCannotBeMade only readme.txt is refused; the attachments before and after it are still
    // saved.
    INSTANTIATE_TEST_SUITE_P(Faults, AttachmentFailures,
        ::testing::Values(FailureCase { "DiskFull", [](FileFaults& f, size_t size) { f.diskSpace = size + 100; },
                              { { "mail_0.attachments/r\xC3\xA9sum\xC3\xA9.pdf", FileError::NoSpace },
                                  { "mail_0.attachments/readme.txt", FileError::NoSpace },
                                  { "mail_0.attachments/notes.dat", FileError::NoSpace } },
                              {} },
            FailureCase { "NameCannotBeMade",
                [](FileFaults& f, size_t) { f.failOutputOpen = { "out/mail_0.attachments/readme.txt" }; },
                { { "mail_0.attachments/readme.txt", FileError::NoPermission } },
                { "notes.dat", "r\xC3\xA9sum\xC3\xA9.pdf" } }),
        CaseName());

} // namespace
} // namespace vantrel::testing
