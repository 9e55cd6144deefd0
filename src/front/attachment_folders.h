#pragma once

#include "engine/file_api.h"
#include "output/attachment_writer.h"

#include <string>

namespace vantrel {

enum class FolderRemoval : uint8_t {
    Removed, // gone, or not there any more
    Kept, // not plainly this program's: a link, a file, or a folder holding anything else
    Failed, // one of its files or the folder itself could not be removed
};

// True for "<name>.attachments" and "<name>.attachments (N)" as a plain name inside a folder.
bool IsAttachmentFolderName(const std::string& name);

// Removes an earlier run's attachments' folder `saved` from `folder`: the files its record
// lists, then the folder. A folder that holds anything else (another file, a folder, a link,
// a read-only file, the mailbox) is left whole, and so is anything but a folder under its name.
FolderRemoval RemoveAttachmentFolder(
    FileApi& files, const std::string& folder, const SavedAttachments& saved, const std::string& mailbox);

} // namespace vantrel
