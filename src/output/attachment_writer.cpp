/*
 * Hands a message on to the inner sink while collecting its bytes, then writes its attachments
 * into a folder of their own. The calls go Begin, Append, End and then SaveBeside, before the next
 * Begin empties the buffer. SaveBeside parses the buffer, has MakeFolder claim a name and calls
 * WriteFile for each attachment, all through the one `file_`. Failures are collected in a list
 * rather than returned, so one bad attachment does not stop the others.
 */
#include "output/attachment_writer.h"

#include "mail/mime_message.h"

#include <algorithm>

namespace vantrel {
namespace {

    // How many taken names a folder moves on past before it gives up.
    constexpr unsigned kMostTries = 1000;

    // For the other outcomes End drops the collected bytes, and SaveBeside then finds nothing to
    // do.
    bool Saves(MessageOutcome outcome)
    {
        return outcome == MessageOutcome::Complete || outcome == MessageOutcome::ChainBroken;
    }

} // namespace

std::string AttachmentFolderName(const std::string& messageFile)
{
    std::string_view stem = messageFile;
    // A name without ".eml" is kept whole, so "a.txt" gives "a.txt.attachments".
    if (stem.ends_with(".eml")) {
        stem.remove_suffix(4);
    }
    return std::string(stem) + ".attachments";
}

AttachmentWriter::AttachmentWriter(FileApi& files, std::string folder, MessageSink& inner)
    : files_(files)
    , folder_(std::move(folder))
    , inner_(inner)
    , file_(files)
{
}

bool AttachmentWriter::Begin(uint32_t index, uint32_t head, FileError* error)
{
    message_.clear();
    return inner_.Begin(index, head, error);
}

bool AttachmentWriter::Append(const unsigned char* data, uint32_t count, FileError* error)
{
    message_.insert(message_.end(), data, data + count);
    return inner_.Append(data, count, error);
}

bool AttachmentWriter::End(MessageOutcome outcome, uint64_t* bytes, FileError* error)
{
    bool ok = inner_.End(outcome, bytes, error);
    if (!ok || !Saves(outcome)) {
        message_.clear(); // what the message's own file could not keep is not saved elsewhere
    }
    return ok;
}

// The first free name of "<name>.attachments", "<name>.attachments (2)", ...; made here and
// now, so that it is this run's own. Empty, with a failure noted, when none could be made.
std::string AttachmentWriter::MakeFolder(const std::string& messageFile)
{
    const std::string base = AttachmentFolderName(messageFile);
    // Starts as Exists so that running out of names, the last being "<base> (1000)", is reported
    // as such.
    FileError error = FileError::Exists;
    for (unsigned n = 1; n <= kMostTries; ++n) {
        std::string name = n == 1 ? base : base + " (" + std::to_string(n) + ")";
        if (files_.Inspect(JoinPath(folder_, name)).kind != EntryKind::Missing) {
            continue; // a file, a link or a folder of anyone's: never written into or through
        }
        if (files_.MakeFolder(JoinPath(folder_, name), &error)
            && files_.Inspect(JoinPath(folder_, name)).kind == EntryKind::Folder) {
            return name;
        }
        // Only a taken name moves on to the next number; a free name that could not be made ends
        // the search.
        break;
    }
    // A failure that came without an error is noted as Other, so that the list never shows None.
    failures_.push_back({ base, error == FileError::None ? FileError::Other : error });
    return {};
}

bool AttachmentWriter::WriteFile(
    const std::string& path, const std::string& bytes, std::optional<FileIdentity>* identity, FileError* error)
{
    file_.Clear();
    if (!file_.Create(path, OutputMode::CreateNew, error)) {
        return false;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        // The minimum is taken as size_t before the cast, so a very large attachment is split into
        // pieces instead of having its length truncated. An empty attachment skips the loop and
        // still gets its empty file.
        auto count = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, MessageFile::kFlushSize));
        ok = file_.Add(reinterpret_cast<const unsigned char*>(bytes.data() + done), count, error);
        done += count;
    }
    if (!ok || !file_.Flush(error)) {
        file_.Discard(); // never a cut attachment under its name
        return false;
    }
    // The identity is optional: without it the attachment still counts as saved, but
    // HoldsOnlyTheRunsFiles will later keep a folder that holds a listed file with no identity.
    if (FileIdentity made; file_.Identity(&made)) {
        *identity = made;
    }
    return file_.Close(MessageOutcome::Complete, error);
}

void AttachmentWriter::SaveBeside(const std::string& messageFile)
{
    if (message_.empty()) {
        return;
    }
    // A view into `message_`, which the reader below uses too, so the buffer must not change until
    // the last attachment is written.
    std::span<const unsigned char> message(message_);
    MimePart root = ParseMime(message);
    bool limited = false;
    std::vector<Attachment> attachments = ListAttachments(root, message, &limited);
    // Noted before the empty check, so that a message cut short by the limits is reported even
    // when no attachment was found.
    if (limited) {
        limited_.push_back(messageFile);
    }
    if (attachments.empty()) {
        return;
    }
    std::string folder = MakeFolder(messageFile);
    if (folder.empty()) {
        return;
    }
    // Runs parallel to `attachments`: names[i] is the file name for attachments[i].
    std::vector<std::string> names = AttachmentFileNames(attachments);
    SavedAttachments saved { folder, {} };
    AttachmentReader reader(message);
    for (size_t i = 0; i < attachments.size(); ++i) {
        FileError error = FileError::None;
        std::optional<FileIdentity> identity;
        if (WriteFile(JoinPath(JoinPath(folder_, folder), names[i]), reader.Bytes(attachments[i]), &identity, &error)) {
            saved.files.push_back(names[i]);
            if (identity) {
                saved.identities[names[i]] = *identity;
            }
        } else {
            failures_.push_back({ folder + "/" + names[i], error });
        }
    }
    // Counted before `saved` is moved from below.
    fileCount_ += saved.files.size();
    if (saved.files.empty()) {
        files_.RemoveFolder(JoinPath(folder_, folder)); // nothing of it was written
    } else {
        saved_.push_back(std::move(saved));
    }
}

} // namespace vantrel
