// Writes a PST from .eml files, and says as JSON what the MIME reader read in each:
// vantrel-pst-make OUT.pst DUMP.json [--folder NAME] [--cut] FILE... (DUMP "-": none, for timing)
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

nlohmann::json Describe(const PstMessage& message, const std::string& folder)
{
    nlohmann::json out { { "folder", folder }, { "subject", message.subject }, { "senderName", message.senderName },
        { "senderAddress", message.senderAddress }, { "messageId", message.messageId }, { "body", message.plainBody },
        { "html", Hex(message.htmlBody) }, { "codePage", message.internetCodePage },
        { "headers", message.transportHeaders }, { "cut", message.cut } };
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

} // namespace

int main(int argc, char** argv)
{
    using namespace vantrel::pst;
    if (argc < 3) {
        std::cerr << "usage: vantrel-pst-make OUT.pst DUMP.json [--folder NAME] [--cut] FILE...\n";
        return 2;
    }
    StdioPstOutput output(argv[1]);
    PstWriter writer(output, "Vantrel", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 });
    nlohmann::json dump = nlohmann::json::array();
    size_t folder = SIZE_MAX;
    std::string folderName = "Inbox";
    bool cut = false;
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--folder" && i + 1 < argc) {
            folderName = argv[++i];
            folder = writer.AddFolder(folderName);
            continue;
        }
        if (argument == "--cut") {
            cut = true;
            continue;
        }
        if (folder == SIZE_MAX)
            folder = writer.AddFolder(folderName);
        std::ifstream in(argument, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        PstMessage message
            = MessageFromMime(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        message.cut = cut;
        cut = false;
        if (!writer.AddMessage(folder, message)) {
            std::cerr << "cannot add " << argument << "\n";
            return 1;
        }
        if (std::string_view(argv[2]) != "-")
            dump.push_back(Describe(message, folderName));
    }
    if (std::string_view(argv[2]) != "-")
        std::ofstream(argv[2]) << dump.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return writer.Finish() ? 0 : 1;
}
