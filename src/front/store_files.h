#pragma once

#include "engine/file_api.h"

#include <string>
#include <vector>

namespace vantrel {

// True for the files beside the mailboxes that hold no messages: Folders.dbx, Offline.dbx,
// Pop3uidl.dbx, Cleanup.log, in any case.
bool IsStoreFile(const std::string& name);

// The mailboxes of a mail store: the *.dbx files in `folder` (not below it), sorted by name,
// without the store files. False, with the reason, when the folder cannot be read.
bool StoreMailboxes(FileApi& files, const std::string& folder, std::vector<std::string>* names, FileError* error);

} // namespace vantrel
