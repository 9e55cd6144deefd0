#pragma once

#include "cli/cli_options.h"

#include <string>
#include <vector>

namespace vantrel {

// One mailbox of the call and where its output goes.
struct MailboxTarget {
    std::string path;
    std::string folder; // the folder its files go into
    std::string stem; // its name, made unique among the call's mailboxes of the same folder
    std::string file {}; // with --format=pst: the stem of the .pst that every mailbox of the call shares
};

struct MailboxList {
    std::vector<MailboxTarget> targets; // in the order given, a folder's mailboxes sorted by path
    std::vector<std::string> skipped; // store files inside input folders, which hold no messages
    std::vector<std::string> emptyFolders; // input folders without any mailbox file
};

// Expands folders given as input to the *.dbx files in them (below them too with
// --recursive) and gives every mailbox its output folder: the -o folder for one mailbox
// named alone, else a sub-folder named after it (with mbox, the .mbox files go side by
// side instead); a mailbox found in a sub-folder keeps that sub-folder's relative place. With
// pst, one .pst in the -o folder takes every mailbox, named after the one mailbox or folder
// given, or after the -o folder when several are given.
MailboxList ListMailboxes(const CliOptions& options);

} // namespace vantrel
