#pragma once

#include "engine/file_api.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vantrel {

// The output files of a file layer that are made to replace others: each is written under a
// name of its own beside the one it is to take, until it is put in place. Safe on any thread.
class Replacements {
public:
    struct Entry {
        std::string temporary; // where it is being written
        std::string path; // the name it is to take
        FileHandle old = kInvalidHandle; // the file it replaces, where the platform holds it meanwhile
        bool dropped = false; // taken back: it never takes the name
        bool placed = false; // it stands under the name already
    };

    // A name in the folder of `path`, for the file that is to take its place, which no other
    // run is likely to give: ".vantrel-<16 hexadecimal digits>.tmp".
    static std::string NameBeside(const std::string& path);

    void Add(FileHandle file, Entry entry);
    // The entry of `file`, out of the table; nothing for a file made under its own name.
    std::optional<Entry> Take(FileHandle file);
    // The entry of `file` as it is now; nothing for a file made under its own name.
    std::optional<Entry> Find(FileHandle file) const;
    void SetDropped(FileHandle file);
    void SetPlaced(FileHandle file);

private:
    mutable std::mutex mutex_;
    std::map<FileHandle, Entry> entries_;
    // Read without the lock, so that closing one of the many new files costs no more than before.
    std::atomic<size_t> count_ { 0 };
};

} // namespace vantrel
