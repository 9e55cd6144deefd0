#pragma once

#include "engine/file_api.h"
#include "engine/run_observer.h"
#include "output/attachment_writer.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace vantrel {

// The record a run leaves in its output folder: which mailbox, when, and the files it wrote.
inline constexpr const char* kManifestName = "vantrel-run.json";

struct RunManifest {
    std::string mailbox;
    std::string finished; // ISO 8601, UTC
    std::vector<std::string> files;
    std::vector<SavedAttachments> attachments {}; // the messages' attachments' folders
    std::vector<std::string> attachmentsNotAllRead {}; // message files whose attachments a limit cut
};

// What an output folder holds of earlier runs.
struct EarlierRun {
    bool hasManifest = false;
    RunManifest manifest;
    std::vector<std::string> messageFiles; // mail_N.eml found in the folder, whoever wrote them
    // Not None when a link, a folder or a special file stands under the record's name: a
    // run never writes through it, nor removes it.
    FileError recordInTheWay = FileError::None;

    bool Any() const { return hasManifest || !messageFiles.empty(); }
    // True for a plain name that the earlier run wrote or that is one of the numbered names.
    bool Holds(const std::string& name) const;
};

// What stands in the way of the record in `folder`, in a sentence; empty when nothing does.
std::string RecordProblem(const EarlierRun& earlier);

// Looks into `folder`; a missing folder holds nothing.
EarlierRun FindEarlierRun(FileApi& files, const std::string& folder);

// Removes what an earlier run left: the message, mbox and index files its manifest lists
// (by plain names only), every mail_N.eml, the attachments' folders it lists
// (RemoveAttachmentFolder), and the manifest itself, so that the folder never holds a mix of
// two runs. Only writable regular files go, never `mailbox` itself; a folder, a link or a
// read-only file under such a name stays, for the run to report, and `keptFolders` gets each
// attachments' folder left whole. False, with the name of the file, when a removal failed.
bool RemoveEarlierRun(FileApi& files, const std::string& folder, const EarlierRun& earlier, const std::string& mailbox,
    std::string* kept, std::vector<std::string>* keptFolders = nullptr);

// The folder a window run writes into: beside the mailbox, named after it (Inbox.dbx -> Inbox;
// a name without an extension gets "_mail").
std::string FolderBeside(const std::string& mailbox);

// Makes `folder` when it is missing and tells what an earlier run left in it, which the new
// run replaces in place. Empty when that worked, else what went wrong, in a sentence.
std::string PrepareRunFolder(FileApi& files, const std::string& folder, EarlierRun* earlier);

// The files of the earlier run that the new one did not write again, once each.
std::vector<std::string> LeftOver(const EarlierRun& earlier, const std::vector<std::string>& written);

// Removes `names` from `folder` as RemoveEarlierRun does, until a stop; `kept` gets each name
// that stays.
void RemoveFiles(FileApi& files, const std::string& folder, const std::vector<std::string>& names,
    const std::string& mailbox, const std::stop_token& stop, std::vector<std::string>* kept);

// Writes the manifest of the run that has just ended, never through a link or into anything
// but a plain file; an earlier record of this program is replaced.
bool WriteManifest(FileApi& files, const std::string& folder, const RunManifest& manifest, FileError* error);

// True when the message left a file of this run, however it ended: one for the manifest.
bool LeftAFile(const MessageReport& message);

// True for mail_0.eml, mail_1.eml, ...: the names the recovery gives its files.
bool IsMessageFileName(const std::string& name);

// The current time as ISO 8601 in UTC: 2026-12-17T04:38:06Z.
std::string NowUtc();

} // namespace vantrel
