#pragma once

#include "engine/file_api.h"
#include "engine/run_observer.h"
#include "output/attachment_writer.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The record a run leaves in its output folder: which mailbox, when, and the files it wrote.
inline constexpr const char* kManifestName = "vantrel-run.json";

// The record keeps, beside each file's name, the identity the file had when the run made it,
// and its own: only a file that still has it is removed as that run's. A record of an older
// version has none, and so none of its files is removed.
struct RunManifest {
    std::string mailbox;
    std::string finished; // ISO 8601, UTC
    std::vector<std::string> files;
    std::vector<SavedAttachments> attachments {}; // the messages' attachments' folders
    std::map<std::string, FileIdentity> identities {}; // of `files`, as each was made
    std::vector<std::string> attachmentsNotAllRead {}; // message files whose attachments a limit cut
    std::vector<std::string> cut {}; // files of `files` that a failed write left cut
};

// What an output folder holds of earlier runs.
struct EarlierRun {
    bool hasManifest = false;
    RunManifest manifest;
    // mail_N.eml found in the folder, whoever wrote them: a run into the folder needs
    // --overwrite, but only those a record lists are an earlier run's.
    std::vector<std::string> messageFiles;
    // Not None when a link, a folder or a special file stands under the record's name, or a
    // file that cannot be read as a record: a run never writes through it, nor removes it,
    // nor takes it for a record that lists nothing.
    FileError recordInTheWay = FileError::None;
    bool recordUnreadable = false;
    // The identity the record says it was made with; none in a record of an older version.
    std::optional<FileIdentity> recordIdentity;

    bool Any() const { return hasManifest || !messageFiles.empty(); }
    // True for a name that the earlier run gives its files and its record lists, or that is
    // one of the numbered names.
    bool Holds(const std::string& name) const;
};

// Looks into `folder`; a missing folder holds nothing.
EarlierRun FindEarlierRun(FileApi& files, const std::string& folder);

// The folder a window run writes into: beside the mailbox, named after it (Inbox.dbx -> Inbox;
// a name without an extension gets "_mail").
std::string FolderBeside(const std::string& mailbox);

// Why `folder` cannot take a run's files, seen without making anything: Exists when a file
// stands there or on the way, IsLink for a link, ReadOnly when it (or, while it is missing, the
// nearest folder on the way that is there) has no write permission; None when it can.
FileError FolderInTheWay(FileApi& files, const std::string& folder);

// Makes `path` and every folder on the way to it that is missing; true when it is a folder
// afterwards. A link on the way is never made, nor one under the folder's own name followed.
bool MakeFolders(FileApi& files, const std::string& path, FileError* error);

// Writes the manifest of the run that has just ended, with the record's own identity, whole or
// not at all, never through a link or into anything but a plain file; an earlier record of this
// program is replaced.
bool WriteManifest(FileApi& files, const std::string& folder, const RunManifest& manifest, FileError* error,
    const std::string& name = kManifestName);

// Reads the record at `path` into `manifest`; true only for a record of ours that is still the
// file it was made as (one of an older version, without its identity, is not taken).
bool ReadOwnRecord(FileApi& files, const std::string& path, RunManifest* manifest);

// `name` when nothing stands under it in `folder`, else the first free "base (N).ext".
std::string FreeName(FileApi& files, const std::string& folder, const std::string& name);

// "base (N).ext" of `name` ("base.ext"), its first dot taken as the extension's start.
std::string NumberedName(const std::string& name, int n);

// True when the message left a file of this run, however it ended: one for the manifest.
bool LeftAFile(const MessageReport& message);

// True for mail_0.eml, mail_1.eml, ...: the names the recovery gives its files.
bool IsMessageFileName(const std::string& name);

// The current time as ISO 8601 in UTC: 2026-12-17T04:38:06Z.
std::string NowUtc();

} // namespace vantrel
