#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel {

// A file as the engine sees it; kInvalidHandle while closed.
using FileHandle = int;
inline constexpr FileHandle kInvalidHandle = -1;

// Everything the engine needs of a file system. On failure an operation leaves errno
// set to the reason, so that a front end can tell the user why.
class FileApi {
public:
    virtual ~FileApi() = default;

    // Read only, regular files only, held without sharing: a file that another holder
    // has locked fails, and so does a second open while this handle is open.
    virtual FileHandle OpenInput(const std::string& path, uint64_t* size) = 0;

    // Write only, created or emptied, held without sharing. A file that is held
    // elsewhere is never emptied; a file without any write permission bit fails.
    virtual FileHandle OpenOutput(const std::string& path) = 0;

    // Reads up to `count` bytes at `offset`. Fewer than `count` only at the end of the
    // file; false when the read itself fails.
    virtual bool ReadAt(FileHandle file, uint64_t offset, void* buffer, uint32_t count,
                        uint32_t* got) = 0;

    // Appends `count` bytes. `*written` below `count` means the device is full.
    virtual bool Write(FileHandle file, const void* buffer, uint32_t count, uint32_t* written) = 0;

    virtual void Close(FileHandle file) = 0;
};

// The real file system of this platform.
FileApi& PlatformFiles();

// A hint that `table` (`bytes` long, not touched yet) is large and filled front to back:
// the platform may back it with large pages, so that filling it costs far fewer page
// faults. Nothing else changes, whether the hint is taken or not.
void AdviseLargeTable(void* table, size_t bytes);

} // namespace vantrel
