// The MIME reader on the fuzzer's bytes taken as one message: the part tree and every
// reading of it, which must stay inside the message and within the limits. The first byte
// picks small limits, so that the bounds themselves are crossed often.
#include "mail/mime_message.h"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace vantrel;

// Aborts by itself instead of using assert, so the checks also hold in builds that define NDEBUG,
// and the fuzzer sees a failure as a crash.
void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "mime fuzzer: %s\n", what);
        std::abort();
    }
}

// Returns the number of parts in this subtree, itself included, for the caller to hold against
// maxParts. The root has depth 0, so a maxDepth of 3 admits four levels.
size_t CheckTree(const MimePart& part, size_t size, size_t depth, const MimeLimits& limits)
{
    Require(part.headerBegin <= part.bodyBegin && part.bodyBegin <= part.bodyEnd && part.bodyEnd <= size, "offsets");
    Require(depth <= limits.maxDepth, "depth");
    size_t parts = 1;
    for (const MimePart& child : part.children) {
        // Applied at each level, this keeps every descendant inside the root's body. Siblings are
        // not compared with each other.
        Require(child.headerBegin >= part.bodyBegin && child.bodyEnd <= part.bodyEnd, "child inside its parent");
        parts += CheckTree(child, size, depth + 1, limits);
    }
    return parts;
}

// The results are dropped: this pass only looks for crashes and sanitizer reports. It runs after
// CheckTree, which has by then bounded the depth of the recursion and the offsets used.
void ReadEverything(const MimePart& part, std::span<const unsigned char> message)
{
    (void)DecodedBody(part, message);
    if (part.type.starts_with("text/")) {
        const std::string text = PartText(part, message);
        (void)HtmlToText(text);
        (void)HtmlAsksForRemoteContent(text);
        (void)FoldForSearch(text);
    }
    for (const MimePart& child : part.children)
        ReadEverything(child, message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // An odd first byte picks the small limits, an even one the defaults.
    const MimeLimits limits = data[0] & 1 ? MimeLimits { 3, 12 } : MimeLimits {};
    const std::span<const unsigned char> message(data + 1, size - 1);
    const MimePart root = ParseMime(message, limits);
    Require(CheckTree(root, message.size(), 0, limits) <= limits.maxParts, "part count");
    ReadEverything(root, message);
    (void)ReadHeading(root, message);
    (void)SearchableText(root, message);
    const MessageBody body = FindBody(root);
    if (body.html)
        (void)FindContentId(root, "x@y");
    bool limited = false;
    const std::vector<Attachment> attachments = ListAttachments(root, message, &limited);
    // Checked in one direction only: a limit reported without cause fails, but one met and not
    // reported passes.
    Require(!limited || ReachedLimits(root) || attachments.size() >= limits.maxParts, "a limit said where one was met");
    // The reader is shared by all attachments on purpose: state carried over from one to the next
    // would show as a difference from the separate call.
    AttachmentReader reader(message);
    for (const Attachment& attachment : attachments)
        Require(reader.Bytes(attachment) == AttachmentBytes(attachment, message), "one reader for all attachments");
    const std::vector<std::string> names = AttachmentFileNames(attachments);
    Require(names.size() == attachments.size(), "a file name per attachment");
    return 0;
}
