// Writes a PST from .eml files, and says as JSON what the MIME reader read in each:
// vantrel-pst-make OUT.pst DUMP.json [--folder NAME] [--cut] [--read] [--list PATHS] FILE... (DUMP "-": none,
// for timing; PATHS: a file of .eml paths, one a line, for more than a command line holds)
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "pst/pst_writer.h"
#include "pst_file_output.h"
#include "support/md5.h"

namespace {

using vantrel::pst::PstMessage;

// Two digits a byte, high half first, so that bytes in any code page reach the JSON unchanged. The
// unsigned loop variable keeps the table index in range for bytes from 0x80 up: 0xE9 gives "e9".
std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Attachments are described by MD5 and size instead of content, which keeps the dump small. A
// message inside an attachment is described by a recursive call, under the same folder name.
nlohmann::json Describe(const PstMessage& message, const std::string& folder)
{
    nlohmann::json out { { "folder", folder }, { "subject", message.subject }, { "senderName", message.senderName },
        { "senderAddress", message.senderAddress }, { "messageId", message.messageId }, { "body", message.plainBody },
        { "html", Hex(message.htmlBody) }, { "codePage", message.internetCodePage },
        { "headers", message.transportHeaders }, { "cut", message.cut }, { "read", message.read } };
    // A time the message lacks becomes null, so it cannot be taken for the time 0.
    out["sent"] = message.sentTime ? nlohmann::json(*message.sentTime) : nlohmann::json();
    out["received"] = message.receivedTime ? nlohmann::json(*message.receivedTime) : nlohmann::json();
    out["recipients"] = nlohmann::json::array();
    for (const auto& recipient : message.recipients)
        out["recipients"].push_back({ { "name", recipient.name }, { "address", recipient.address },
            { "kind", static_cast<int>(recipient.kind) } });
    out["attachments"] = nlohmann::json::array();
    for (const auto& attachment : message.attachments) {
        out["attachments"].push_back({ { "name", attachment.fileName }, { "type", attachment.mimeType },
            { "contentId", attachment.contentId }, { "inline", attachment.isInline },
            { "md5", vantrel::testing::Md5Hex(attachment.bytes) }, { "size", attachment.bytes.size() } });
        if (attachment.embedded)
            out["attachments"].back()["embedded"] = Describe(*attachment.embedded, folder);
    }
    return out;
}

// What the maker does with its arguments, one after the other.
class Maker {
public:
    Maker(const char* pstPath, bool dumping)
        : output_(pstPath)
        , writer_(output_, "Vantrel", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 })
        , dumping_(dumping)
    {
    }

    void Folder(const std::string& name)
    {
        folderName_ = name;
        folder_ = writer_.AddFolder(name);
    }
    // Holds for the next Add only, which clears it, as with ReadNext.
    void CutNext() { cut_ = true; }
    void ReadNext() { read_ = true; }

    bool Add(const std::string& path)
    {
        // The default folder is made only when a message needs it, so a leading --folder leaves no
        // empty Inbox in the file.
        if (folder_ == SIZE_MAX)
            Folder(folderName_);
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        // The stream was opened at its end, so tellg gives the size. It gives -1 on failure, and
        // max turns that into 0 before the cast could make a huge length of it.
        std::string bytes(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        vantrel::pst::PstMessage message = vantrel::pst::MessageFromMime(
            std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        message.cut = cut_;
        message.read = read_;
        // Cleared before the message is added, so the flags are used up even if that fails.
        cut_ = read_ = false;
        if (!writer_.AddMessage(folder_, message)) {
            std::cerr << "cannot add " << path << "\n";
            return false;
        }
        if (dumping_)
            dump_.push_back(Describe(message, folderName_));
        return true;
    }

    bool Finish(const char* dumpPath)
    {
        // Replaces invalid UTF-8 in the dump; by default the JSON library would throw on it. The
        // dump is written before the PST is finished, and only the PST's result is returned.
        if (dumping_)
            std::ofstream(dumpPath) << dump_.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return writer_.Finish();
    }

private:
    vantrel::pst::StdioPstOutput output_;
    // Must stay declared after output_: members are built in this order and the writer is given
    // the output when it is built.
    vantrel::pst::PstWriter writer_;
    bool dumping_;
    nlohmann::json dump_ = nlohmann::json::array();
    size_t folder_ = SIZE_MAX;
    std::string folderName_ = "Inbox";
    bool cut_ = false;
    bool read_ = false;
};

// Adds one path a line, skips empty lines and stops at the first failure. A --cut or --read given
// before the list marks only its first message.
bool AddList(Maker& maker, const std::string& listPath)
{
    std::ifstream list(listPath);
    for (std::string path; std::getline(list, path);)
        if (!path.empty() && !maker.Add(path))
            return false;
    return true;
}

} // namespace

// Takes the arguments strictly in order, so an option affects only the files after it. With
// "--folder A x.eml --cut y.eml" both messages go to A and only y.eml is marked as cut.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr
            << "usage: vantrel-pst-make OUT.pst DUMP.json [--folder NAME] [--cut] [--read] [--list PATHS] FILE...\n";
        return 2;
    }
    // The string_view compares the characters; comparing the plain pointers would compare
    // addresses.
    Maker maker(argv[1], std::string_view(argv[2]) != "-");
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        bool added = true;
        // Without a name after it, --folder falls through to the last branch and is taken as a
        // file path, as is --list.
        if (argument == "--folder" && i + 1 < argc)
            maker.Folder(argv[++i]);
        else if (argument == "--cut")
            maker.CutNext();
        else if (argument == "--read")
            maker.ReadNext();
        else if (argument == "--list" && i + 1 < argc)
            added = AddList(maker, argv[++i]);
        else
            added = maker.Add(argument);
        if (!added)
            return 1;
    }
    return maker.Finish(argv[2]) ? 0 : 1;
}
