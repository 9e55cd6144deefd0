#pragma once

#include "engine/file_api.h"

#include <string>
#include <vector>

namespace vantrel {

// True for the files beside the mailboxes that hold no messages: Folders.dbx, Offline.dbx,
// Pop3uidl.dbx, Cleanup.log, in any case.
bool IsStoreFile(const std::string& name);

// One mailbox found in a store's folder.
struct StoreMailbox {
    std::string path; // the folder as given, then the file's place below it, joined with '/'
    std::string place; // its folder below the one given, '/' between steps; empty at the top
};

struct StoreListing {
    std::vector<StoreMailbox> mailboxes; // by path, case folded (as the window lists them)
    std::vector<std::string> skipped; // the store files, which hold no messages, by path
};

// The *.dbx files that are plain files in `folder` and, with `recursive`, in the folders below
// it (a link is never followed). False, with the reason, when `folder` itself cannot be read; a
// folder below it that cannot be read is passed over.
bool ListStore(FileApi& files, const std::string& folder, bool recursive, StoreListing* listing, FileError* error);

// The mailboxes of a mail store: the *.dbx files in `folder` (not below it), sorted by name,
// without the store files. False, with the reason, when the folder cannot be read.
bool StoreMailboxes(FileApi& files, const std::string& folder, std::vector<std::string>* names, FileError* error);

} // namespace vantrel
