/*
 * Makes the folder on the first call to Path and removes it in the destructor; a failed attempt is
 * not kept, so the next call tries again.
 */
#include "viewer_win32/temporary_folder.h"

#include "engine/wide_text_win32.h"

#include <windows.h>

namespace vantrel {

TemporaryFolder::~TemporaryFolder()
{
    if (made_) {
        // Removes the folder only if it is empty by now.
        RemoveDirectoryW(path_.c_str());
    }
}

std::string TemporaryFolder::Path()
{
    if (!made_) {
        wchar_t base[MAX_PATH + 1] = {};
        DWORD length = GetTempPathW(MAX_PATH + 1, base);
        // On success the length leaves out the closing NUL; a larger value is the room needed,
        // with no path in base.
        if (length == 0 || length > MAX_PATH) {
            return {};
        }
        path_ = std::wstring(base, length) + L"vantrel-view-" + std::to_wstring(GetCurrentProcessId());
        made_ = CreateDirectoryW(path_.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
        if (!made_) {
            return {};
        }
    }
    return Utf8Text(path_);
}

} // namespace vantrel
