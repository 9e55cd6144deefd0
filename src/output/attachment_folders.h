#pragma once

#include "engine/file_api.h"
#include "output/attachment_writer.h"
#include "output/earlier_removal.h"

#include <set>
#include <string>

namespace vantrel {

enum class FolderRemoval : uint8_t {
    Removed, // gone, or not there any more
    Kept, // not plainly this program's: see the reason
    Failed, // one of its files or the folder itself could not be removed
};

// True for "<name>.attachments" and "<name>.attachments (N)" as a plain name inside a folder.
bool IsAttachmentFolderName(const std::string& name);

// Removes an earlier run's attachments' folder `saved` from `folder`: the files its record
// lists, each while it has the identity the record keeps for it, then the folder. Only the
// folder of one of `messages`, the message files that the record lists, is taken. A folder
// that holds anything else (another file, a folder, a link, a read-only file, the mailbox, a
// file the run did not make) is left whole, and so is anything but a folder under its name:
// Kept, with `why`.
FolderRemoval RemoveAttachmentFolder(FileApi& files, const std::string& folder, const SavedAttachments& saved,
    const std::set<std::string>& messages, const std::string& mailbox, KeptReason* why);

} // namespace vantrel
