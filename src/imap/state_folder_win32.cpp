/*
 * Names the records folder under LOCALAPPDATA, read as wide text and returned as UTF-8.
 */
#include "imap/state_folder.h"

#include "engine/wide_text_win32.h"

#include <cstdlib>

namespace vantrel {

std::string StateFolder()
{
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (local == nullptr || local[0] == L'\0')
        return {};
    return Utf8Text(local) + "\\Vantrel";
}

} // namespace vantrel
