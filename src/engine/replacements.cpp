/*
 * Keeps a table from file handle to the temporary and final names of a replacement. An entry goes
 * in with Add, may be marked dropped or placed, and leaves with Take; Find gives a copy, which
 * later marks do not reach. NameBeside makes the temporary names from one generator that its
 * callers share under a separate lock.
 */
#include "engine/replacements.h"

#include <random>

namespace vantrel {

std::string Replacements::NameBeside(const std::string& path)
{
    static std::mutex mutex;
    static std::mt19937_64 numbers { std::random_device {}() };
    uint64_t token = 0;
    {
        std::lock_guard lock(mutex);
        token = numbers();
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name = ".vantrel-";
    for (int i = 0; i < 16; ++i, token >>= 4) {
        name += kDigits[token & 15];
    }
    size_t slash = path.find_last_of("/\\");
    // The separator stays with the folder: "/out/a.mbox" gives "/out/", and a path without one
    // gives an empty folder.
    return JoinPath(slash == std::string::npos ? std::string() : path.substr(0, slash + 1), name + ".tmp");
}

void Replacements::Add(FileHandle file, Entry entry)
{
    std::lock_guard lock(mutex_);
    entries_[file] = std::move(entry);
    // Stored under the lock after each change of the table, so that Take and Find can skip locking
    // while it is 0.
    count_.store(entries_.size(), std::memory_order_release);
}

std::optional<Replacements::Entry> Replacements::Take(FileHandle file)
{
    if (count_.load(std::memory_order_acquire) == 0) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    auto found = entries_.find(file);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    Entry entry = std::move(found->second);
    entries_.erase(found);
    count_.store(entries_.size(), std::memory_order_release);
    return entry;
}

std::optional<Replacements::Entry> Replacements::Find(FileHandle file) const
{
    if (count_.load(std::memory_order_acquire) == 0) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    auto found = entries_.find(file);
    return found == entries_.end() ? std::nullopt : std::optional<Entry>(found->second);
}

void Replacements::SetDropped(FileHandle file)
{
    std::lock_guard lock(mutex_);
    if (auto found = entries_.find(file); found != entries_.end()) {
        found->second.dropped = true;
    }
}

void Replacements::SetPlaced(FileHandle file)
{
    std::lock_guard lock(mutex_);
    if (auto found = entries_.find(file); found != entries_.end()) {
        found->second.placed = true;
    }
}

} // namespace vantrel
