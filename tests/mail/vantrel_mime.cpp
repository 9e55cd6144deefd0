// Prints, for each file named, one JSON line with the MIME part tree the mail library reads
// (type, file name, disposition, the decoded payload's MD5 and the text of text parts) and the
// decoded heading, for the comparison with another reader.
#include "mail/mime_message.h"
#include "support/md5.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace {

using Message = std::span<const unsigned char>;

// Builds the part tree by recursion. A part with children gets only its own fields and the
// "children" array, in the order of the parts; only a leaf gets a hash, and text if its type
// begins with "text/". The message goes along at each level because the body is decoded from its
// bytes.
nlohmann::json Node(const vantrel::MimePart& part, Message message)
{
    nlohmann::json node = { { "type", part.type }, { "filename", part.fileName }, { "disposition", part.disposition },
        { "cut", part.cut } };
    if (!part.children.empty()) {
        node["children"] = nlohmann::json::array();
        for (const vantrel::MimePart& child : part.children)
            node["children"].push_back(Node(child, message));
        return node;
    }
    // Hashes the bytes after transfer decoding, so readers can be compared without printing binary
    // payloads.
    node["md5"] = vantrel::testing::Md5Hex(vantrel::DecodedBody(part, message));
    if (part.type.starts_with("text/"))
        node["text"] = vantrel::PartText(part, message);
    return node;
}

nlohmann::json Describe(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return { { "file", path }, { "error", "cannot read" } };
    // Keeps the bytes for the whole function, since the tree, the heading and the attachments are
    // all read against them.
    const std::vector<unsigned char> message((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const vantrel::MimePart root = vantrel::ParseMime(message);
    const vantrel::MessageHeading heading = vantrel::ReadHeading(root, message);
    nlohmann::json uu = nlohmann::json::array();
    for (const vantrel::Attachment& attachment : vantrel::ListAttachments(root, message)) {
        // An attachment with a part is already a node of the tree; one without would appear
        // nowhere else, so it is listed here with its own hash.
        if (!attachment.part)
            uu.push_back({ { "name", attachment.name },
                { "md5", vantrel::testing::Md5Hex(vantrel::AttachmentBytes(attachment, message)) } });
    }
    return { { "file", path }, { "tree", Node(root, message) }, { "uu", uu },
        { "heading", { { "to", heading.to }, { "cc", heading.cc }, { "subject", heading.subject } } } };
}

} // namespace

// An unreadable file still gets its line, with "error", and the rest are read; the exit status is
// 1 if there was at least one.
int main(int argc, char** argv)
{
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const nlohmann::json line = Describe(argv[i]);
        failures += line.contains("error") ? 1 : 0;
        std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict) << '\n';
    }
    return failures == 0 ? 0 : 1;
}
