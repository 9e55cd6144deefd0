#pragma once

#include "engine/file_api.h"

#include <string>

namespace vantrel {

enum class MailboxCheck { Usable, CannotOpen, NotMailbox };

// Tells whether `path` can be opened as the engine opens it and begins with the mailbox
// signature. On CannotOpen, errno says why. Reads four bytes at most; changes nothing.
MailboxCheck CheckMailbox(FileApi& files, const std::string& path);

// A plain-words reason for a failed open, from its errno.
std::string OpenFailureReason(int error);

} // namespace vantrel
