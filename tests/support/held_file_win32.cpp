/*
 * Keeps an existing file open with share mode 0, so other opens fail until destruction; -1 in
 * handle_ marks a failed open.
 */
#include "support/held_file.h"

#include <windows.h>

namespace vantrel::testing {

HeldFile::HeldFile(const std::filesystem::path& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    handle_ = file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(file);
}

HeldFile::~HeldFile()
{
    if (handle_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    }
}

} // namespace vantrel::testing
