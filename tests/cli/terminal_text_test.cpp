// Names from the disk reach the terminal and the file system as safe text: control characters
// and bytes that are not UTF-8 are shown escaped, and folders named after mailboxes and images
// follow the rules of message file names.
#include "cli/cli_runner.h"
#include "cli/json_text.h"
#include "support/case_name.h"
#include "support/mailbox_builder.h"
#include "support/platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::testing {
namespace {

    namespace fs = std::filesystem;

    // One input of TerminalText and the exact text it must give. The fields are std::string rather
    // than const char* because the Delete case holds a NUL byte, which would end a C string early.
    struct TextCase {
        std::string name;
        std::string text;
        std::string shown;
    };

    // googletest finds this through the namespace of TextCase when it prints a parameter, so it
    // has to stay beside the type.
    void PrintTo(const TextCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class Terminal : public ::testing::TestWithParam<TextCase> { };

    TEST_P(Terminal, ShowsControlsAndOddBytesEscaped)
    {
        EXPECT_EQ(TerminalText(GetParam().text), GetParam().shown);
    }

    INSTANTIATE_TEST_SUITE_P(Texts, Terminal,
        ::testing::Values(TextCase { "Plain", "Inbox.dbx", "Inbox.dbx" },
            TextCase { "Utf8",
                "Caixa de sa\xC3\xAD"
                "da \xE2\x82\xAC.dbx",
                "Caixa de sa\xC3\xAD"
                "da \xE2\x82\xAC.dbx" },
            TextCase { "Windows", "C:\\Mail\\Inbox.dbx", "C:\\Mail\\Inbox.dbx" },
            TextCase { "LineBreaks", "a\nb\r\tc", "a\\nb\\r\\tc" },
            TextCase { "Escape", "\x1b]0;title\x07", "\\x1b]0;title\\x07" },
            TextCase { "Delete",
                std::string("a\x7f"
                            "b\0c",
                    5),
                "a\\x7fb\\x00c" },
            TextCase { "C1",
                "\xC2\x9B"
                "31m\xC2\x85",
                "\\u009b31m\\u0085" },
            TextCase { "NotUtf8", "b\xff\xC3(\xE2\x82", "b\\xff\\xc3(\\xe2\\x82" },
            TextCase { "Surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80" }),
        CaseName());

    // No byte below 0x20 but the line ends, no DEL, no ESC, nothing that is not UTF-8.
    bool SafeForTerminal(const std::string& text)
    {
        bool changed = false;
        ValidUtf8(text, &changed);
        // The bytes are read as unsigned char: where char is signed, those from 0x80 up would be
        // negative and count as below 0x20.
        for (unsigned char byte : text) {
            if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
                return false;
            }
        }
        return !changed;
    }

    TEST(OddNames, AreEscapedOnTheTerminalAndMadeSafeAsFolders)
    {
        if (std::string missing = Missing(Feature::ByteNames); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        TempFolder folder;
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 0, "one").Chunk(2000, 31'000, "broken");
        // An escape sequence that sets a window title, a line break and a byte that is not UTF-8,
        // all in one name.
        const std::string odd = "ev\x1b]0;x\x07\nl\xff.dbx";
        mailbox.Save(folder / odd);
        mailbox.Save(folder / "CON.dbx");
        // The last input has no file. It alone makes the exit code 1; the two before it are still
        // extracted, as the folders checked below show.
        Outcome run = RunCli(folder.Path(), { "-o", "out", odd, "CON.dbx", "gone\x1b[2J.dbx" });
        EXPECT_EQ(run.exitCode, 1) << "the missing mailbox fails the call";
        EXPECT_TRUE(SafeForTerminal(run.out)) << run.out;
        EXPECT_TRUE(SafeForTerminal(run.err)) << run.err;
        // The line break inside the name comes out as a backslash and an n; the one that ends the
        // expected text is the program's own.
        EXPECT_NE(run.out.find("Scanning ev\\x1b]0;x\\x07\\nl\\xff.dbx ...\n"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("vantrel-cli: gone\\x1b[2J.dbx: no such file\n"), std::string::npos) << run.err;
        // ESC is dropped, BEL and the line break leave one space between them, and 0xFF becomes
        // U+FFFD, the bytes EF BF BD.
        EXPECT_TRUE(fs::exists(folder / "out" / "ev]0;x l\xEF\xBF\xBD" / "mail_0.eml"));
        EXPECT_TRUE(fs::exists(folder / "out" / "_CON" / "mail_0.eml")) << "a device name on Windows";

        // A JSON string cannot carry the byte 0xFF, so the report gives the path in hex as well:
        // 1b is the ESC, 0a the line break and ff the odd byte.
        Outcome json = RunCli(folder.Path(), { "--json", "--dry-run", odd });
        nlohmann::json report = nlohmann::json::parse(json.out)["mailboxes"][0];
        EXPECT_EQ(report["pathBytes"], "65761b5d303b78070a6cff2e646278") << "JSON keeps the bytes exact";
    }

    TEST(OddNames, CarvedGroupsGetSafeFolders)
    {
        if (std::string missing = Missing(Feature::ByteNames); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        TempFolder folder;
        MailboxBuilder mailbox;
        mailbox.Chunk(1000, 0, "one");
        // The mailbox itself serves as the image, so its group starts at offset 0 and the folder
        // ends in @+0x0. Unlike a mailbox's .dbx, the .img stays in the folder name.
        mailbox.Save(folder / "disk\x1b\xfe.img");
        Outcome run = RunCli(folder.Path(), { "--carve", "-o", "out", "disk\x1b\xfe.img" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(SafeForTerminal(run.out)) << run.out;
        EXPECT_NE(run.out.find("Carving disk\\x1b\\xfe.img ..."), std::string::npos) << run.out;
        EXPECT_TRUE(fs::exists(folder / "out" / "disk\xEF\xBF\xBD.img@+0x0" / "mail_0.eml"));
    }

} // namespace
} // namespace vantrel::testing
