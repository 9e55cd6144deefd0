#pragma once

#include <string>
#include <windows.h>

namespace vantrel {

// The system's open dialog for a mailbox file, *.dbx first; the path in UTF-8, or empty when
// the user cancels.
std::string AskMailboxFile(HWND owner);

// The system's folder picker titled `title`; the path in UTF-8, or empty when the user cancels.
std::string AskFolder(HWND owner, const std::wstring& title);

} // namespace vantrel
