#pragma once

#include "output/output_folder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// Why something that an earlier run's record lists was not removed.
enum class KeptReason : uint8_t {
    NotAName, // no file of this program has such a name: the record is not taken at its word
    NoIdentity, // the record, of an older version, does not say which file its run made
    NotTheFile, // what stands there is not the file that run made: a link, a read-only file, another
    HoldsOthers, // an attachments' folder that holds anything its record does not list, or no folder
    RemovalFailed, // the file system refused its removal
};

struct KeptFile {
    std::string name; // inside the output folder
    KeptReason reason;
};

// Removes what an earlier run left in `folder`, as far as its record shows it to be that run's:
// each file the record lists under a name that the run gives (IsOwnOutputName) that still has
// the identity the record keeps for it, each attachments' folder of a message it lists with the
// files it lists (RemoveAttachmentFolder), and the record itself when it is still the file that
// run wrote. Never a link, a folder, a read-only file or `mailbox`, nor a numbered file that
// the record does not list; `kept` gets whatever the record lists that stays, and why. False,
// with the name in `failed`, when a removal failed.
bool RemoveEarlierRun(FileApi& files, const std::string& folder, const EarlierRun& earlier, const std::string& mailbox,
    std::string* failed, std::vector<KeptFile>* kept = nullptr);

// The files of the earlier run that the new one did not write again, once each: those that
// its record lists under names the run gives.
std::vector<std::string> LeftOver(const EarlierRun& earlier, const std::vector<std::string>& written);

// Removes `names`, files of the earlier run, from `folder` as RemoveEarlierRun does; `kept`
// gets each name that stays, and why.
void RemoveFiles(FileApi& files, const std::string& folder, const EarlierRun& earlier,
    const std::vector<std::string>& names, const std::string& mailbox, std::vector<KeptFile>* kept);

// Lists `names`, files of the earlier run that stay, in `manifest` too, with the identities
// that the earlier record keeps for them, so that a later run may still remove them.
void KeepInRecord(const EarlierRun& earlier, const std::vector<std::string>& names, RunManifest* manifest);

} // namespace vantrel
