// Writes the fuzzers' seed corpora: hand-built cases for the paths that matter and
// damaged mailboxes from the tests' generator. Usage: make_seeds FOLDER
#include "mail/hostile_mail.h"
#include "reliability/damaged_mailbox.h"
#include "support/mailbox_builder.h"

#include <cstdio>
#include <filesystem>

namespace {

using vantrel::testing::Consecutive;
using vantrel::testing::MailboxBuilder;
using vantrel::testing::MessageText;
namespace fs = std::filesystem;

constexpr size_t kStep = 32'768;

std::vector<std::pair<std::string, MailboxBuilder>> HandBuilt()
{
    std::vector<std::pair<std::string, MailboxBuilder>> cases;
    cases.emplace_back("seams",
        MailboxBuilder(32'792 + kStep + 4)
            .Chunk(kStep - 4, kStep, MessageText(100, 1))
            .Chunk(kStep, 2 * kStep - 4, MessageText(512, 2))
            .Chunk(2 * kStep - 4, 0, MessageText(7, 3)));
    cases.emplace_back("loop", MailboxBuilder().Chunk(1000, 2000, "D").Chunk(2000, 3000, "A").Chunk(3000, 2000, "B"));
    cases.emplace_back("merge",
        MailboxBuilder()
            .Chunk(1000, 5000, MessageText(300, 4))
            .Chunk(3000, 5000, MessageText(200, 5))
            .Chain(Consecutive(5000, 3), MessageText(1500, 6)));
    cases.emplace_back("past_2gib",
        MailboxBuilder().Chunk(1000, 0x80000000u, MessageText(40, 7)).Chunk(2000, 0xFFFFFE00u, MessageText(40, 8)));
    cases.emplace_back("unaligned", MailboxBuilder().Chunk(1000, 2002, MessageText(64, 9)).Chunk(2002, 0, "tail"));
    cases.emplace_back("empty_chunk",
        MailboxBuilder()
            .Chunk(1000, 2000, MessageText(64, 10))
            .Chunk(2000, 3000, "", UINT32_MAX, 512, 0)
            .Chunk(3000, 0, MessageText(64, 11)));
    cases.emplace_back("truncated", MailboxBuilder(40'000).Chunk(1000, 39'800, "head").Chunk(39'800, 0, "cut"));
    cases.emplace_back("refused",
        MailboxBuilder()
            .Chunk(1000, 2000, "a")
            .Chunk(2000, 0, "b", UINT32_MAX, 511)
            .Chunk(3000, 4000, "c")
            .Chunk(4000, 0, "d", UINT32_MAX, 512, 513));
    cases.back().second.Resize(32'792);
    return cases;
}

void Save(const fs::path& file, const std::vector<unsigned char>& bytes)
{
    vantrel::testing::WriteFile(file, bytes);
}

// Messages for the MIME reader, each after the byte that picks its limits.
std::vector<std::pair<std::string, std::string>> MimeMessages()
{
    const std::string nested = "Content-Type: multipart/mixed; boundary=o\r\n\r\npre\r\n--o\r\n"
                               "Content-Type: multipart/alternative; boundary=i\r\n\r\n--i\r\n"
                               "Content-Type: text/plain; charset=utf-8; format=flowed; delsp=yes\r\n"
                               "Content-Transfer-Encoding: quoted-printable\r\n\r\ncaf=C3=A9 \r\nsoft=\r\n\r\n--i\r\n"
                               "Content-Type: text/html\r\n\r\n<p>x<a href=http://a>b</a><img src=cid:c@d>&eacute;\r\n"
                               "--i--\r\n--o\r\nContent-Type: image/gif; name*0*=utf-8''%C3%A9; name*1=.gif\r\n"
                               "Content-ID: <c@d>\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lGOA==\r\n--o\r\n"
                               "Content-Type: message/rfc822\r\n\r\nSubject: =?utf-8?q?x?=\r\n\r\ninner\r\n--o--\r\n";
    std::vector<std::pair<std::string, std::string>> messages
        = { { "nested", nested }, { "cut", nested.substr(0, nested.size() / 2) },
              { "digest", "Content-Type: multipart/digest; boundary=d\n\n--d\n\nSubject: a\n\nb\n--d--\n" },
              { "uuencoded", "Subject: f\n\nbegin 644 a.txt\n#86)C\n`\nend\n" } };
    // The shapes that once made a reader's cost grow faster than the message.
    for (const vantrel::testing::HostileFamily& family : vantrel::testing::HostileFamilies()) {
        messages.emplace_back("hostile_" + std::string(family.name), family.make(family.scale));
    }
    return messages;
}

// A server's answers for the IMAP reader, after the byte that picks the pieces and the limit.
std::vector<std::pair<std::string, std::string>> ImapAnswers()
{
    return { { "greeting", "* OK [CAPABILITY IMAP4rev1 LITERAL+ UIDPLUS UTF8=ACCEPT] ready\r\n" },
        { "select",
            "* 3 EXISTS\r\n* OK [UIDVALIDITY 42] ok\r\n* OK [PERMANENTFLAGS (\\Seen \\*)] ok\r\n"
            "v4 OK [READ-WRITE] done\r\n" },
        { "list", "* LIST (\\HasNoChildren) \"/\" \"Entw&APw-rfe\"\r\n* LIST () NIL {5}\r\na\"b\\c\r\nv2 OK\r\n" },
        { "append", "+ go\r\nv5 OK [APPENDUID 42 7] done\r\nv6 NO [OVERQUOTA] full\r\n* BYE off\r\n" },
        { "search", "* SEARCH 1 2 3\r\n* 1 FETCH (BODY[] {4}\r\n\r\n\r\n)\r\nv7 OK\r\n" },
        { "name", "Entw&APw-rfe/&U,BTFw-/Tom &- Jerry" } };
}

// The extraction's input: the head's offset, then the file.
std::vector<unsigned char> WithHead(uint32_t head, const std::vector<unsigned char>& file)
{
    std::vector<unsigned char> input(4);
    for (int i = 0; i < 4; ++i) {
        input[i] = static_cast<unsigned char>(head >> (8 * i));
    }
    input.insert(input.end(), file.begin(), file.end());
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    fs::path root = argv[1];
    fs::create_directories(root / "recovery");
    fs::create_directories(root / "extraction");
    fs::create_directories(root / "faults");
    fs::create_directories(root / "carve");
    fs::create_directories(root / "mime");
    fs::create_directories(root / "imap");
    for (const auto& [name, answers] : ImapAnswers()) {
        for (unsigned char pick : { 0, 5, 0x83 }) {
            std::vector<unsigned char> input(1, pick);
            input.insert(input.end(), answers.begin(), answers.end());
            Save(root / "imap" / (name + "_" + std::to_string(pick)), input);
        }
    }
    for (const auto& [name, message] : MimeMessages()) {
        for (unsigned char limits : { 0, 1 }) {
            std::vector<unsigned char> input(1, limits);
            input.insert(input.end(), message.begin(), message.end());
            Save(root / "mime" / (name + "_" + std::to_string(limits)), input);
        }
    }
    for (auto& [name, box] : HandBuilt()) {
        Save(root / "recovery" / name, box.Bytes());
    }
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Save(root / "recovery" / ("damaged_" + std::to_string(seed)), vantrel::testing::DamagedMailbox(seed));
    }
    // Images for the carve: a config byte, then mailboxes moved by a few sectors or bytes.
    for (auto& [name, box] : HandBuilt()) {
        for (unsigned char config : { 0, 5 }) {
            std::vector<unsigned char> input(1 + config * 512u, config);
            input.insert(
                input.end(), box.Bytes().begin(), box.Bytes().begin() + std::min<size_t>(box.Bytes().size(), 30'000));
            Save(root / "carve" / (name + "_" + std::to_string(config)), input);
        }
    }
    // Small files for the extraction: a chain with an empty chunk, an unaligned link, a
    // loop, a link past 2 GiB, and a chunk cut off by the end of the file.
    MailboxBuilder small(16);
    small.Chunk(16, 544, "first").Chunk(544, 1074, "", UINT32_MAX, 512, 0).Chunk(1074, 1602, "odd");
    small.Chunk(1602, 16, "loops back").Chunk(2200, 0x80000010u, "far");
    small.Chunk(2800, 0, "cut").Resize(3000);
    for (uint32_t head : { 16u, 1074u, 1602u, 2200u, 2800u, 0x80000000u }) {
        Save(root / "extraction" / ("head_" + std::to_string(head)), WithHead(head, small.Bytes()));
    }
    // The same file under each kind of fault, for three heads: one fault byte, three
    // bytes of arguments, then the heads.
    for (unsigned char fault = 0; fault < 8; ++fault) {
        std::vector<unsigned char> input = WithHead(16, WithHead(1602, WithHead(2200, small.Bytes())));
        std::vector<unsigned char> config = { fault, 0, static_cast<unsigned char>(fault * 37), 1 };
        input.insert(input.begin(), config.begin(), config.end());
        Save(root / "faults" / ("fault_" + std::to_string(fault)), input);
    }
    return 0;
}
