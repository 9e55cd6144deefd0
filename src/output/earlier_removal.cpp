/*
 * Removes what an earlier run's record lists, or works out which of its files a new run left over.
 * RemoveEarlierRun takes the attachments' folders first, then the listed files, then the record,
 * and stops at the first failure. RemoveFiles applies the same test to chosen names, RemoveListed,
 * but goes on after a failure. LeftOver finds names the new run did not write, and KeepInRecord
 * carries names over into a new record with their identities.
 */
#include "output/earlier_removal.h"

#include "mail/unique_names.h"
#include "output/attachment_folders.h"
#include "output/output_names.h"

#include <algorithm>
#include <set>

namespace vantrel {
namespace {

    // Nothing here means the record lists the name without an identity, which RemoveListed treats
    // as a reason to keep the file.
    std::optional<FileIdentity> RecordedIdentity(const RunManifest& manifest, const std::string& name)
    {
        auto found = manifest.identities.find(name);
        return found == manifest.identities.end() ? std::nullopt : std::optional<FileIdentity>(found->second);
    }

    // Whether `name`, which the earlier record lists, goes: true when it is gone or was never
    // there, false with `*why` when it stays, nothing when its removal failed.
    std::optional<bool> RemoveListed(FileApi& files, const std::string& folder, const RunManifest& manifest,
        const std::string& name, const std::string& mailbox, KeptReason* why)
    {
        // The name is tested before it is joined to the folder, so a record cannot direct the
        // removal to a path that is not an output name.
        if (!IsOwnOutputName(name, manifest.mailbox)) {
            *why = KeptReason::NotAName;
            return false;
        }
        std::optional<FileIdentity> identity = RecordedIdentity(manifest, name);
        if (!identity) {
            *why = KeptReason::NoIdentity;
            return false;
        }
        std::string path = JoinPath(folder, name);
        Entry entry = files.Inspect(path);
        // A missing file counts as gone, which lets a removal that failed halfway be run again
        // with the same record.
        if (entry.kind == EntryKind::Missing) {
            return true;
        }
        *why = KeptReason::NotTheFile;
        if (entry.kind != EntryKind::File || !entry.writable || files.SameFile(path, mailbox)) {
            return false;
        }
        switch (files.RemoveIfSame(path, *identity)) {
        // The file may vanish or be replaced after the inspection above; vanished is as good as
        // removed, replaced means it stays as NotTheFile.
        case Removal::Removed:
        case Removal::Missing:
            return true;
        case Removal::NotThatFile:
            return false;
        case Removal::Failed:
            break;
        }
        return std::nullopt;
    }

    // The message files that the record lists under the names a run gives them: the only ones
    // whose attachments' folders may go.
    std::set<std::string> ListedMessages(const RunManifest& manifest)
    {
        // Built from the record and not from the disk, so a message file that is already gone
        // still vouches for its attachments' folder.
        std::set<std::string> messages;
        for (const std::string& name : manifest.files) {
            if (IsMessageOutputName(name)) {
                messages.insert(name);
            }
        }
        return messages;
    }

    // The record goes only while it is still the file that its run wrote.
    bool RemoveRecord(FileApi& files, const std::string& folder, const EarlierRun& earlier, std::string* failed)
    {
        // Without a recorded identity nothing shows the record to be the earlier run's, so it is
        // left alone and that counts as success.
        if (!earlier.hasManifest || !earlier.recordIdentity) {
            return true;
        }
        // A record that is no longer the same file stays without being reported; only a failed
        // removal makes this false.
        if (files.RemoveIfSame(JoinPath(folder, kManifestName), *earlier.recordIdentity) == Removal::Failed) {
            *failed = kManifestName;
            return false;
        }
        return true;
    }

} // namespace

bool RemoveEarlierRun(FileApi& files, const std::string& folder, const EarlierRun& earlier, const std::string& mailbox,
    std::string* failed, std::vector<KeptFile>* kept)
{
    const RunManifest& manifest = earlier.manifest;
    std::set<std::string> messages = ListedMessages(manifest);
    // The record goes last, so a failure on the way returns while it still stands, and a later
    // attempt can read from it what remains. Files that are merely kept do not hold the record
    // back.
    for (const SavedAttachments& saved : manifest.attachments) {
        KeptReason why = KeptReason::HoldsOthers;
        FolderRemoval removal = RemoveAttachmentFolder(files, folder, saved, messages, mailbox, &why);
        if (removal == FolderRemoval::Failed) {
            *failed = saved.folder;
            return false;
        }
        if (removal == FolderRemoval::Kept && kept != nullptr) {
            kept->push_back({ saved.folder, why });
        }
    }
    std::set<std::string> seen;
    for (const std::string& name : manifest.files) {
        KeptReason why = KeptReason::NotAName;
        // A name listed twice is handled once; otherwise a file that stays would appear twice in
        // `kept`.
        if (!seen.insert(name).second) {
            continue;
        }
        std::optional<bool> gone = RemoveListed(files, folder, manifest, name, mailbox, &why);
        // `gone` has three states: empty is a failed removal, false is a file that stays, true is
        // one that is gone. Testing `gone` and testing `*gone` are therefore different questions.
        if (!gone) {
            *failed = name;
            return false;
        }
        if (!*gone && kept != nullptr) {
            kept->push_back({ name, why });
        }
    }
    return RemoveRecord(files, folder, earlier, failed);
}

std::vector<std::string> LeftOver(const EarlierRun& earlier, const std::vector<std::string>& written)
{
    std::set<std::string> now;
    for (const std::string& name : written) {
        now.insert(UniqueNames::Key(name));
    }
    std::vector<std::string> left;
    for (const std::string& name : earlier.manifest.files) {
        // The insert both tests and marks: a key already there was written by the new run or
        // listed earlier in this loop. With "mail_1.eml" written and a record of "mail_1.eml",
        // "mail_2.eml", "mail_2.eml", all own names with distinct keys, the result is "mail_2.eml"
        // once.
        if (IsOwnOutputName(name, earlier.manifest.mailbox) && now.insert(UniqueNames::Key(name)).second) {
            left.push_back(name);
        }
    }
    return left;
}

void RemoveFiles(FileApi& files, const std::string& folder, const EarlierRun& earlier,
    const std::vector<std::string>& names, const std::string& mailbox, std::vector<KeptFile>* kept)
{
    for (const std::string& name : names) {
        KeptReason why = KeptReason::NotAName;
        std::optional<bool> gone = RemoveListed(files, folder, earlier.manifest, name, mailbox, &why);
        if (!gone) {
            // `kept` must not be null here, unlike in RemoveEarlierRun, since it is the one place
            // where a failure is told.
            kept->push_back({ name, KeptReason::RemovalFailed });
        } else if (!*gone) {
            kept->push_back({ name, why });
        }
    }
}

void KeepInRecord(const EarlierRun& earlier, const std::vector<std::string>& names, RunManifest* manifest)
{
    for (const std::string& name : names) {
        // Appended without looking for duplicates, so `names` should not be in the manifest yet,
        // as holds for LeftOver's result when the manifest lists just the written files.
        manifest->files.push_back(name);
        // A name without an identity is still listed, but a later RemoveListed will keep that file
        // with NoIdentity.
        if (std::optional<FileIdentity> identity = RecordedIdentity(earlier.manifest, name)) {
            manifest->identities[name] = *identity;
        }
    }
}

} // namespace vantrel
