/*
 * Holds a single process-wide record of the output file in the making, guarded by one mutex. Begin
 * sets the mark and End clears it, while a WriteGuard holds the same mutex around a write, so
 * TakeBack waits for a running write and then blocks later ones. The mutex is not recursive:
 * Begin, End or Finish called under a WriteGuard on the same thread would deadlock.
 */
#include "engine/unfinished_output.h"

namespace vantrel {
namespace {

    struct Current {
        std::mutex mutex;
        FileApi* files = nullptr;
        FileHandle file = kInvalidHandle;
        std::string path;
        uint64_t wholeBytes = 0;
    };

    Current& TheCurrent()
    {
        static Current current;
        return current;
    }

} // namespace

void UnfinishedOutput::Begin(FileApi& files, FileHandle file, const std::string& path, uint64_t wholeBytes)
{
    Current& current = TheCurrent();
    std::lock_guard lock(current.mutex);
    current.files = &files;
    current.file = file;
    current.path = path;
    current.wholeBytes = wholeBytes;
}

void UnfinishedOutput::End(FileHandle file)
{
    Current& current = TheCurrent();
    std::lock_guard lock(current.mutex);
    // An End for some other file leaves the current mark alone.
    if (current.file == file) {
        current.files = nullptr;
        current.file = kInvalidHandle;
    }
}

UnfinishedOutput::WriteGuard::WriteGuard()
{
    TheCurrent().mutex.lock();
}

UnfinishedOutput::WriteGuard::~WriteGuard()
{
    TheCurrent().mutex.unlock();
}

// The lock is never given back: the program ends right after, and no write may follow.
void UnfinishedOutput::TakeBack()
{
    Current& current = TheCurrent();
    current.mutex.lock();
    if (current.files != nullptr) {
        current.files->TakeBack(current.file, current.path, current.wholeBytes);
    }
}

bool UnfinishedOutput::Finish(FileApi& files, FileHandle* file, FileError* error)
{
    // The mark goes first, so that TakeBack cannot reach for a handle that Finish is already
    // closing.
    End(*file);
    FileError failure = FileError::None;
    bool placed = files.Finish(*file, &failure);
    *file = kInvalidHandle;
    if (!placed && error != nullptr) {
        *error = failure;
    }
    return placed;
}

} // namespace vantrel
