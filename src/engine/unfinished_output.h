#pragma once

#include "engine/file_api.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace vantrel {

// The one output file whose message is being written, known to whoever must end the program
// at once: it takes the file back first, so that no cut message stays under a normal name.
// A message file goes; an mbox is cut back to the end of its last whole message.
class UnfinishedOutput {
public:
    // From now on `file` holds a message in the making; `wholeBytes` of it are whole messages.
    static void Begin(FileApi& files, FileHandle file, const std::string& path, uint64_t wholeBytes);
    // The message is whole, or its file closed.
    static void End(FileHandle file);
    // Ends `*file`'s mark and finishes it (a replacement takes its name); `*file` is closed after.
    // False, with the reason when `error` is given, when it could not be placed.
    static bool Finish(FileApi& files, FileHandle* file, FileError* error);

    // Held around every write of a message's bytes, so that taking the file back never meets
    // a write halfway.
    class WriteGuard {
    public:
        WriteGuard();
        ~WriteGuard();
        WriteGuard(const WriteGuard&) = delete;
        WriteGuard& operator=(const WriteGuard&) = delete;
    };

    // Takes back the file of the message in the making, if there is one, and keeps every later
    // write out: for the program's last moments only.
    static void TakeBack();
};

} // namespace vantrel
