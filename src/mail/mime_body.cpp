/*
 * Chooses which parts of a message are its body, finds parts by id, and gathers the text a search
 * should look through. The body choice recurses through multiparts, with alternatives handled by a
 * second function that calls back into the first. Search text is built message by message:
 * heading, text parts and attachment names, then the same again for each attached message. Results
 * are pointers into the part tree, so they are valid only while it stays unchanged.
 */
#include "mail/mime_message.h"

#include <algorithm>

namespace vantrel {

namespace {

    std::string_view Unbracketed(std::string_view id)
    {
        // Leading blanks and '<' go, then trailing blanks and '>': " <a@b> " becomes "a@b".
        const size_t first = id.find_first_not_of(" \t<");
        if (first == std::string_view::npos)
            return {};
        return id.substr(first, id.find_last_not_of(" \t>") + 1 - first);
    }

    // True when the part holds something besides white space; judged by its length alone
    // when the message is not given.
    bool HoldsContent(const MimePart& part, std::span<const unsigned char> message)
    {
        if (part.bodyEnd <= part.bodyBegin) {
            return false;
        }
        // An end beyond the message also counts as content, which keeps the scan below from
        // reading out of range.
        if (message.empty() || part.bodyEnd > message.size()) {
            return true;
        }
        return std::any_of(message.begin() + static_cast<std::ptrdiff_t>(part.bodyBegin),
            message.begin() + static_cast<std::ptrdiff_t>(part.bodyEnd),
            [](unsigned char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; });
    }

    // Declared ahead because the two functions call each other: an alternative may hold
    // multiparts, and these may hold alternatives.
    MessageBody AlternativeBody(const MimePart& part, std::span<const unsigned char> message);

    MessageBody BodyOf(const MimePart& part, std::span<const unsigned char> message)
    {
        // This stands before the type tests, so an attached text, or a whole multipart marked as
        // attachment, is never the body.
        if (part.disposition == "attachment")
            return {};
        if (part.type == "text/plain")
            return { &part, nullptr };
        if (part.type == "text/html")
            return { nullptr, &part };
        if (!part.type.starts_with("multipart/") || part.children.empty())
            return {};
        if (part.type == "multipart/alternative")
            return AlternativeBody(part, message);
        const std::string start = part.Param("start");
        if (part.type == "multipart/related" && !start.empty()) {
            for (const MimePart& child : part.children) {
                // `start` is usually written in angle brackets, and the comparison counts on
                // `contentId` being stored without them. If no child matches, the first one is
                // used.
                if (child.contentId == Unbracketed(start))
                    return BodyOf(child, message);
            }
        }
        return BodyOf(part.children.front(), message);
    }

    // The richest alternative that holds content: an empty one, as some programs write, is
    // passed over.
    MessageBody AlternativeBody(const MimePart& part, std::span<const unsigned char> message)
    {
        MessageBody body;
        for (const MimePart& child : part.children) {
            const MessageBody found = BodyOf(child, message);
            // The first plain text with content is kept, while below each later HTML replaces the
            // one before, as alternatives are ordered from plainest to richest. The two may come
            // from different children.
            if (!body.plain && found.plain && HoldsContent(*found.plain, message))
                body.plain = found.plain;
            if (found.html && HoldsContent(*found.html, message))
                body.html = found.html;
        }
        return body;
    }

    void AddSearched(const MimePart& part, const MessageBody& body, std::vector<const MimePart*>& found)
    {
        // An attached message is left out here; AddSearchable treats it as a message of its own.
        if (part.type == "message/rfc822")
            return;
        for (const MimePart& child : part.children)
            AddSearched(child, body, found);
        if (!part.children.empty() || (part.type != "text/plain" && part.type != "text/html"))
            return;
        // The chosen body counts even if it has a file name. Other text parts count only when they
        // are neither named nor marked as attachments.
        if (&part == body.plain || &part == body.html || (part.disposition != "attachment" && part.fileName.empty()))
            found.push_back(&part);
    }

} // namespace

MessageBody FindBody(const MimePart& root, std::span<const unsigned char> message)
{
    return BodyOf(root, message);
}

const MimePart* FindContentId(const MimePart& root, std::string_view id)
{
    // Without the first test, an empty `id` would match any part that has no Content-ID.
    if (!root.contentId.empty() && root.contentId == id)
        return &root;
    for (const MimePart& child : root.children) {
        if (const MimePart* found = FindContentId(child, id))
            return found;
    }
    return nullptr;
}

std::vector<const MimePart*> SearchedTextParts(const MimePart& root)
{
    std::vector<const MimePart*> found;
    // No message is passed, so alternatives are judged by their length alone in this search.
    AddSearched(root, FindBody(root), found);
    return found;
}

namespace {

    void AddAttached(const MimePart& part, AttachedParts& found)
    {
        if (!part.fileName.empty())
            found.names.push_back(&part.fileName);
        // The attached message's own file name is already recorded above, but its inner parts are
        // not visited. AddSearchable collects their names when it recurses, so they would
        // otherwise appear twice.
        if (part.type == "message/rfc822") {
            if (!part.children.empty())
                found.messages.push_back(&part.children.front());
            return;
        }
        for (const MimePart& child : part.children)
            AddAttached(child, found);
    }

    void AddSearchable(const MimePart& root, std::span<const unsigned char> message, std::string& text)
    {
        const MessageHeading heading = ReadHeading(root, message);
        // The line feeds keep the last word of one field from running into the first word of the
        // next.
        text += heading.from + "\n" + heading.to + "\n" + heading.cc + "\n" + heading.subject;
        for (const MimePart* part : SearchedTextParts(root)) {
            text += "\n";
            text += part->type == "text/html" ? HtmlToText(PartText(*part, message)) : PartText(*part, message);
        }
        const AttachedParts attached = FindAttachedParts(root);
        for (const std::string* name : attached.names)
            text += "\n" + *name;
        for (const MimePart* inner : attached.messages) {
            text += "\n";
            // The same `message` is passed down, because inner parts are located by offsets into
            // the whole message.
            AddSearchable(*inner, message, text);
        }
    }

} // namespace

AttachedParts FindAttachedParts(const MimePart& root)
{
    AttachedParts found;
    AddAttached(root, found);
    return found;
}

std::string SearchableText(const MimePart& root, std::span<const unsigned char> message)
{
    std::string text;
    AddSearchable(root, message, text);
    // Folding happens once, over the finished text, so the recursion appends only unfolded text.
    return FoldForSearch(text);
}

} // namespace vantrel
