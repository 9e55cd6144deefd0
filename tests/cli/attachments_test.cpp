// vantrel-cli --attachments: each message's attachments beside its file, byte for byte, in a
// folder of the run's own that its record lists and --overwrite clears.
#include "cli/cli_runner.h"
#include "support/attachment_mail.h"
#include "support/case_name.h"
#include "support/mailbox_builder.h"
#include "support/platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    // A cut message: its chain breaks in the middle of its second attachment.
    const std::string kCut = "Subject: cut\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                             "--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
                             "--b\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n"
                             "--b\r\nContent-Type: application/octet-stream; name=\"b.bin\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\nAwQF";

    // Three attachments; a message without any; the cut one.
    AttachmentMail SaveMailbox(const fs::path& path)
    {
        AttachmentMail mail = ThreeAttachments("report");
        MailboxBuilder mailbox(40'000);
        // Rounded up, as a chunk carries 512 bytes of text: 513 bytes take two chunks, and the
        // plain message then starts right behind the last of them.
        size_t chunks = (mail.text.size() + 511) / 512;
        mailbox.Chain(Consecutive(1000, chunks), mail.text);
        size_t at = 1000 + chunks * kChunk;
        // A next offset of 0 ends the chain, so this one-chunk message is complete.
        mailbox.Chunk(at, 0, "Subject: plain\r\n\r\nno attachment here\r\n");
        // The chain goes on at 39,900 in a mailbox of 40,000 bytes. The 100 bytes left there
        // cannot hold a chunk, which breaks the chain after the text of kCut.
        mailbox.Chunk(at + kChunk, 39'900, kCut);
        mailbox.Save(path);
        return mail;
    }

    bool Has(const std::string& text, const std::string& part)
    {
        // An empty part is found at position 0, so it matches whatever the text is.
        return text.find(part) != std::string::npos;
    }

    // One way of naming files, with the names it must give the three messages of SaveMailbox, in
    // the order they lie in the mailbox.
    struct NamesCase {
        std::string name;
        std::string option;
        std::string first; // the files' names without ".eml"
        std::string plain;
        std::string cut;
    };

    // GoogleTest finds this overload by argument-dependent lookup and prints the case's name on a
    // failure, not the bytes of the struct.
    void PrintTo(const NamesCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class Attachments : public ::testing::TestWithParam<NamesCase> { };

    // The same attachments are checked in three places that have to agree: the files on disk, the
    // record in the output folder and the JSON document on standard output.
    TEST_P(Attachments, AreSavedBesideTheirMessageAndRecorded)
    {
        const NamesCase& c = GetParam();
        TempFolder folder;
        AttachmentMail mail = SaveMailbox(folder / "box.dbx");
        Outcome run = RunCli(folder.Path(), { "--attachments", "--json", c.option, "-o", "out", "box.dbx" });
        ASSERT_EQ(run.exitCode, 0) << run.err;

        // The plain message adds its .eml and nothing more. The cut one has both its attachments
        // here, the second of which ends where the chain breaks.
        std::set<std::string> expected = { c.first + ".eml", c.plain + ".eml", c.cut + ".eml", "vantrel-run.json",
            c.cut + ".attachments/a.bin", c.cut + ".attachments/b.bin" };
        for (const SentAttachment& sent : mail.attachments) {
            expected.insert(c.first + ".attachments/" + sent.name);
            // The name is handed to the path as char8_t, which means UTF-8 on every platform. A
            // plain char string would be read in the system's narrow encoding on Windows, and a
            // name beyond ASCII could miss its file.
            EXPECT_EQ(ReadFile(folder / "out"
                          / fs::path(std::u8string(
                              reinterpret_cast<const char8_t*>((c.first + ".attachments/" + sent.name).c_str())))),
                sent.payload)
                << sent.name;
        }
        // Equality of the sets fails on an extra file as well as on a missing one.
        EXPECT_EQ(FilesUnder(folder / "out"), expected);
        // AAEC decodes to the bytes 0, 1, 2. The length is given because the literal starts with a
        // NUL, where a string made from the bare literal would end.
        EXPECT_EQ(ReadFile(folder / "out" / (c.cut + ".attachments") / "a.bin"), std::string("\0\1\2", 3));
        EXPECT_EQ(ReadFile(folder / "out" / (c.cut + ".attachments") / "b.bin"), "\3\4\5");

        nlohmann::json record = nlohmann::json::parse(ReadFile(folder / "out" / "vantrel-run.json"));
        // Nested braces become JSON by shape: a list made up of pairs that each start with a
        // string turns into an object, other lists into arrays. The list of file names therefore
        // stays an array, in the order of the parts in the message.
        nlohmann::json listed
            = { { { "folder", c.first + ".attachments" },
                    { "files", { mail.attachments[0].name, mail.attachments[1].name, mail.attachments[2].name } } },
                  { { "folder", c.cut + ".attachments" }, { "files", { "a.bin", "b.bin" } } } };
        // Each file listed with the identity it was made with, for --overwrite to know it again.
        nlohmann::json recorded = record["attachments"];
        // The identities differ from run to run, so they are checked for being there and then
        // erased, which leaves something that can be compared with the fixed list. This works on a
        // copy, and the parsed record keeps them.
        for (nlohmann::json& saved : recorded) {
            for (const nlohmann::json& name : saved["files"]) {
                EXPECT_TRUE(saved["identities"].contains(name.get<std::string>())) << saved.dump();
            }
            saved.erase("identities");
        }
        EXPECT_EQ(recorded, listed);
        nlohmann::json document = nlohmann::json::parse(run.out)["mailboxes"][0];
        // The document carries folders and files without identities, so it equals the list as it
        // stands.
        EXPECT_EQ(document["attachments"]["saved"], listed);
        // The cut message counts as incomplete even though both its attachments were saved.
        EXPECT_EQ(document["incomplete"], nlohmann::json::array({ c.cut + ".eml" }));
    }

    // The two later messages have no Date header, which is why their names start with "undated"
    // when names are made from date and subject.
    INSTANTIATE_TEST_SUITE_P(Names, Attachments,
        ::testing::Values(NamesCase { "Numbered", "--names=number", "mail_0", "mail_1", "mail_2" },
            NamesCase { "DateSubject", "--names=date-subject", "2003-05-14 1230 - report", "undated - plain",
                "undated - cut" }),
        CaseName());

    // A call that writes no attachments: no folder is made at all.
    struct NothingCase {
        // Names the case in the test's own name, through CaseName.
        std::string name;
        std::vector<std::string> arguments;
        int exitCode;
        // A part of the text is enough; the rest of standard error is not compared.
        std::string said; // on standard error
    };

    void PrintTo(const NothingCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class NothingWritten : public ::testing::TestWithParam<NothingCase> { };

    // Runs over the same mailbox as the tests above, which does hold attachments, so their absence
    // comes from the arguments and not from the mail.
    TEST_P(NothingWritten, ForTheCall)
    {
        TempFolder folder;
        SaveMailbox(folder / "box.dbx");
        std::vector<std::string> arguments = GetParam().arguments;
        arguments.insert(arguments.end(), { "-o", "out", "box.dbx" });
        Outcome run = RunCli(folder.Path(), arguments);
        EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
        EXPECT_TRUE(Has(run.err, GetParam().said)) << run.err;
        // A call that writes nothing may not even make the output folder. The set is then empty
        // and the loop below has nothing to look at.
        std::set<std::string> files
            = fs::exists(folder / "out") ? FilesUnder(folder / "out") : std::set<std::string> {};
        for (const std::string& file : files) {
            EXPECT_FALSE(Has(file, ".attachments")) << file;
        }
    }

    // The combination with mbox is refused as a wrong call with exit code 2, while a dry run
    // succeeds.
    INSTANTIATE_TEST_SUITE_P(Calls, NothingWritten,
        ::testing::Values(NothingCase { "WithoutTheOption", {}, 0, "" },
            NothingCase { "DryRun", { "--attachments", "--dry-run" }, 0, "" },
            NothingCase { "Mbox", { "--attachments", "--format=mbox" }, 2, "cannot be used with --format=mbox" }),
        CaseName());

    // A folder or link of anyone's under a folder's name is never written into or through:
    // the attachments move on to the next free name.
    TEST(AttachmentFolders, TakeAFreeNameBesideAUsersOwn)
    {
        // Two obstacles are laid before the run: a real folder under the name the first message's
        // attachments would take, and a link under the name for the third's.
        TempFolder folder;
        AttachmentMail mail = SaveMailbox(folder / "box.dbx");
        fs::create_directories(folder / "out" / "mail_0.attachments");
        // The file is called like the second attachment of the first message, so writing into this
        // folder would replace "mine".
        WriteFile(folder / "out" / "mail_0.attachments" / "readme.txt", { 'm', 'i', 'n', 'e' });
        fs::create_directories(folder / "elsewhere");
        // Not every system or account may make links. Without one the name mail_2.attachments is
        // free, and the last check then expects no folder with "(2)".
        bool link = MakeLink(folder / "elsewhere", folder / "out" / "mail_2.attachments");
        Outcome run = RunCli(folder.Path(), { "--attachments", "-o", "out", "box.dbx" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(folder / "out" / "mail_0.attachments" / "readme.txt"), "mine");
        EXPECT_EQ(ListFolder(folder / "out" / "mail_0.attachments"), std::vector<std::string> { "readme.txt" });
        // The attachment keeps its own name; the number goes to the folder.
        EXPECT_EQ(ReadFile(folder / "out" / "mail_0.attachments (2)" / "readme.txt"), mail.attachments[1].payload);
        // Had the attachments been written through the link, they would have landed here.
        EXPECT_TRUE(ListFolder(folder / "elsewhere").empty());
        EXPECT_EQ(fs::exists(folder / "out" / "mail_2.attachments (2)" / "a.bin"), link);
    }

    // --overwrite takes away the folders the record lists, with the files it lists, and
    // nothing else: a folder the user has put a file into stays whole, and is named.
    TEST(AttachmentFolders, GoWithAnEarlierRunUnlessTheyHoldAnythingElse)
    {
        TempFolder folder;
        SaveMailbox(folder / "box.dbx");
        ASSERT_EQ(RunCli(folder.Path(), { "--attachments", "-o", "out", "box.dbx" }).exitCode, 0);
        // One file more than the record lists is enough to keep the whole folder.
        WriteFile(folder / "out" / "mail_2.attachments" / "mine.txt", { 'm' });
        // Looks like a folder of the program's, down to the file name a.bin, but no record lists
        // it. Its name alone must not get it removed.
        fs::create_directories(folder / "out" / "own.attachments");
        WriteFile(folder / "out" / "own.attachments" / "a.bin", { 'o' });

        // This run saves no attachments itself, so whatever attachment folder is found afterwards
        // was there before it.
        Outcome run = RunCli(folder.Path(), { "--overwrite", "-o", "out", "box.dbx" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(Has(run.err, "mail_2.attachments of an earlier run was left as it is")) << run.err;
        // mail_0.attachments is gone. mail_2.attachments still has a.bin and b.bin, which the
        // record did list: the folder is kept whole, not emptied down to the user's file.
        EXPECT_EQ(FilesUnder(folder / "out"),
            (std::set<std::string> { "mail_0.eml", "mail_1.eml", "mail_2.eml", "vantrel-run.json",
                "mail_2.attachments/a.bin", "mail_2.attachments/b.bin", "mail_2.attachments/mine.txt",
                "own.attachments/a.bin" }));
        // The new record speaks for the new run alone and does not carry over the folder that was
        // left.
        EXPECT_FALSE(nlohmann::json::parse(ReadFile(folder / "out" / "vantrel-run.json")).contains("attachments"));
    }

    // The message fits on the disk, its attachment does not: the run fails and says which.
    TEST(AttachmentFolders, AFullDiskIsToldAndFailsTheRun)
    {
        if (!CanMountTmpfs()) {
            GTEST_SKIP() << "no tmpfs can be mounted here (needs Linux, and root or user namespaces)";
        }
        TempFolder folder;
        // The 40,000 bytes take 53,336 characters as base64, before line breaks. The disk has to
        // hold that message but not another 40,000 bytes for the decoded attachment.
        std::string message = "Subject: big\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nhi\r\n"
                              "--b\r\nContent-Type: application/octet-stream; name=big.bin\r\n"
                              "Content-Transfer-Encoding: base64\r\n\r\n"
            + Base64Lines(std::string(40'000, 'x')) + "--b--\r\n";
        MailboxBuilder mailbox(100'000);
        mailbox.Chain(Consecutive(1000, (message.size() + 511) / 512), message);
        mailbox.Save(folder / "box.dbx");
        // The folder must exist before the start, as the small file system is mounted on it.
        fs::create_directory(folder / "small");
        CliStart start;
        start.tmpfsFolder = "small";
        Outcome run = RunCli(folder.Path(), { "--attachments", "--json", "-o", "small", "box.dbx" }, start);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_TRUE(Has(run.err, "mail_0.attachments/big.bin: could not be written: the disk is full")) << run.err;
        nlohmann::json document = nlohmann::json::parse(run.out)["mailboxes"][0];
        // The message itself was written and still counts as recovered, although the run ends with
        // exit code 1.
        EXPECT_EQ(document["recovered"], 1);
        EXPECT_EQ(document["attachments"]["failed"][0]["file"], "mail_0.attachments/big.bin");
        EXPECT_FALSE(fs::exists(folder / "small" / "mail_0.attachments"));
    }

    // A message of more parts than the reader takes: the attachments past them are not saved, and
    // the run says which message, on its lines, in --json and in its record.
    TEST(AttachmentFolders, AMessagePastTheReadersLimitsIsNamed)
    {
        // 2,100 small attachments are more than the reader takes; 1,999 of them are expected on
        // disk below.
        std::string text = "Subject: many\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
        for (int i = 0; i < 2100; ++i) {
            text += "--b\r\nContent-Type: application/octet-stream; name=p" + std::to_string(i) + ".bin\r\n\r\nx\r\n";
        }
        text += "--b--\r\n";
        TempFolder folder;
        // Room for the text's chunks and two more behind offset 1,000. The chain is therefore
        // whole, and the attachments that are left out are the reader's doing, not a cut
        // message's.
        MailboxBuilder mailbox(1000 + ((text.size() + 511) / 512 + 2) * kChunk);
        mailbox.Chain(Consecutive(1000, (text.size() + 511) / 512), text);
        mailbox.Save(folder / "box.dbx");
        Outcome run = RunCli(folder.Path(), { "--attachments", "-o", "out", "box.dbx" });
        // Unlike a full disk, the limit does not fail the run; it is only reported.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(Has(run.err, "not all attachments were read of mail_0.eml")) << run.err;
        EXPECT_TRUE(Has(run.out, "Attachments: 1999 files saved in 1 folder.")) << run.out;
        nlohmann::json record = nlohmann::json::parse(ReadFile(folder / "out" / "vantrel-run.json"));
        EXPECT_EQ(record["attachmentsNotAllRead"], nlohmann::json::array({ "mail_0.eml" }));

        // A second output folder, so that the files of the first run are not in the way.
        Outcome json = RunCli(folder.Path(), { "--attachments", "--json", "-o", "again", "box.dbx" });
        nlohmann::json document = nlohmann::json::parse(json.out);
        EXPECT_EQ(document["mailboxes"][0]["attachments"]["notAllRead"], nlohmann::json::array({ "mail_0.eml" }))
            << json.out;
    }

} // namespace
} // namespace vantrel::testing
