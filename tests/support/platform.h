#pragma once

// What the tests need of the operating system beyond std::filesystem. CMake picks one source
// file per platform: platform_posix.cpp or platform_win32.cpp.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace vantrel::testing {

// What only some platforms have; a test of it skips, with the reason, where it is missing.
enum class Feature : uint8_t {
    None,
    Fifo, // special files that are not regular files
    Links, // symbolic links that this user may create
    ByteNames, // file names that are bytes rather than UTF-8 or UTF-16 text
    LockedFolder, // a folder that its owner cannot write into
    AddressLimit, // a child process with a limit on its address space
    Terminal, // a pseudo-terminal that a test can read
    Interrupt, // interrupting a running program from outside, as Ctrl+C does
    Terminate, // asking a running program from outside to terminate
    NamelessFiles, // an open file that no name in its folder leads to
    KilledChild, // a child process that runs part of a test and is killed there
    FullDevice, // a device that takes no byte, as if the disk were full: /dev/full
    ColonNames, // file names that hold ':', as every Maildir message's does
    TmpdirVariable, // TMPDIR names the folder for temporary files
};

// Empty where this platform has `feature`; else why a test of it cannot run here.
std::string Missing(Feature feature);

// Makes a FIFO at `path`; false where it cannot.
bool MakeFifo(const std::filesystem::path& path);

// Makes the symbolic link `link` to `target`; false where it cannot.
bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link);

// Takes away the right to create files in `folder`; false where it cannot.
bool LockFolder(const std::filesystem::path& folder);

// The files (descriptors or handles) that this process holds open now.
size_t OpenHandles();

// Opens `path` for reading as any program would; -1 when it cannot.
intptr_t OpenPlain(const std::filesystem::path& path);
bool IsOpen(intptr_t handle);
void ClosePlain(intptr_t handle);

// What a write or a change of attributes would alter in a file besides its bytes.
struct FileMeta {
    int64_t modified = 0;
    int64_t changed = 0;
    uint32_t mode = 0;

    bool operator==(const FileMeta&) const = default;
};
FileMeta MetaOf(const std::filesystem::path& file);

// What tells a file from every other, as the platform's own calls give it: the device (or
// volume serial number) and the file's number on it. A link itself, never what it leads to;
// both 0 when it cannot be read.
struct FileNumbers {
    uint64_t volume = 0;
    uint64_t file = 0;
};
FileNumbers NumbersOf(const std::filesystem::path& path);

// Runs `work` in a child process, a copy of this one: true when the child was killed by
// KillThisProcess, false when it ended otherwise or could not be made.
bool KilledInChild(const std::function<void()>& work);

// Ends this process at once, as a kill from outside does: no destructor and no handler runs.
[[noreturn]] void KillThisProcess();

// A file's modification time in whole seconds since 1970, UTC; -1 when it cannot be read.
int64_t ModifiedSeconds(const std::filesystem::path& file);

// The stack that the calling thread was given (its reserve), in bytes; 0 when it cannot be read.
size_t ThisThreadStackSize();

// In a child process with too little address space for the engine's tables: 1 when
// CDbx::Create failed cleanly there, 0 when it did not, -1 when the child crashed.
int CreateEngineWithLittleAddressSpace();

} // namespace vantrel::testing
