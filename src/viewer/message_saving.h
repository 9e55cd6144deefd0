#pragma once

#include "engine/file_api.h"
#include "output/mailbox_output.h"
#include "viewer/message_row.h"
#include "viewer/message_source.h"

#include <string>
#include <vector>

namespace vantrel {

// Where and how the viewer saves messages.
struct SaveChoice {
    std::string folder;
    OutputFormat format = OutputFormat::Eml;
    NameStyle names = NameStyle::Number;
};

// What a save did, in a sentence for the user; `ok` only when every file was written whole.
struct SaveOutcome {
    bool ok = false;
    uint32_t saved = 0;
    std::string text;
};

// Writes `rows` of the mailbox at `mailboxPath` through a FolderDestination that adds to the
// folder (EarlierRule::AddTo), numbered by their place in the mailbox, and notes them in the
// folder's run record. Nothing already in the folder is replaced or removed: a taken name moves
// on to the next free one; a message that could not be written whole leaves no file.
SaveOutcome SaveMessages(FileApi& files, MessageSource& source, const std::string& mailboxPath,
    const std::vector<const MessageRow*>& rows, const SaveChoice& choice);

// Writes `bytes` into `folder` as a new file named `name`, or "name (2)" and on when that is
// taken; a file that could not be written whole is removed. The name used, or empty with
// `*error` set.
std::string SaveNewFile(
    FileApi& files, const std::string& folder, const std::string& name, std::string_view bytes, FileError* error);

} // namespace vantrel
