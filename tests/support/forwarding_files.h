/*
 * Forms the base for test file systems that change a few calls and leave the rest alone. Each
 * method passes its arguments unchanged to the wrapped file system and returns its answer, so
 * results, errors and output parameters are those of the inner one. A derived class overrides a
 * method, does its own work and calls the version here to go on. Overrides act only on calls made
 * through this object: what the inner file system calls on itself does not pass through them.
 */
#pragma once

#include "engine/file_api.h"

namespace vantrel::testing {

// Hands every call on to another file system, so that a test's own file system overrides only
// the calls it watches or holds.
class ForwardingFiles : public FileApi {
public:
    // Without an argument the calls reach the real disk; pass another FileApi to stack one test
    // file system on another.
    explicit ForwardingFiles(FileApi& inner = PlatformFiles())
        : inner_(inner)
    {
    }

    // Handles come from the inner file system and are handed back to it as they are. A test that
    // tracks them has five sources to cover: the three input opens, OpenOutput and
    // CreateTemporary.
    FileHandle OpenInput(const std::string& path, uint64_t* size, FileError* error) override
    {
        return inner_.OpenInput(path, size, error);
    }
    FileHandle OpenShared(const std::string& path, uint64_t* size, FileError* error) override
    {
        return inner_.OpenShared(path, size, error);
    }
    FileHandle OpenImage(const std::string& path, uint64_t* size, FileError* error) override
    {
        return inner_.OpenImage(path, size, error);
    }
    bool MakeFolder(const std::string& path, FileError* error) override { return inner_.MakeFolder(path, error); }
    FileHandle OpenOutput(const std::string& path, OutputMode mode, FileError* error) override
    {
        return inner_.OpenOutput(path, mode, error);
    }
    bool Finish(FileHandle file, FileError* error) override { return inner_.Finish(file, error); }
    void Discard(FileHandle file, const std::string& path) override { inner_.Discard(file, path); }
    FileHandle CreateTemporary(const std::string& folder, FileError* error) override
    {
        return inner_.CreateTemporary(folder, error);
    }
    bool ReadAt(FileHandle file, uint64_t offset, void* buffer, uint32_t count, uint32_t* got) override
    {
        return inner_.ReadAt(file, offset, buffer, count, got);
    }
    // Write and WriteAt are forwarded separately, so a test that watches or fails all writing must
    // override both.
    bool Write(FileHandle file, const void* buffer, uint32_t count, uint32_t* written, FileError* error) override
    {
        return inner_.Write(file, buffer, count, written, error);
    }
    bool Stamp(FileHandle file, FileStamp* stamp) override { return inner_.Stamp(file, stamp); }
    bool WriteAt(FileHandle file, uint64_t offset, const void* buffer, uint32_t count, uint32_t* written,
        FileError* error) override
    {
        return inner_.WriteAt(file, offset, buffer, count, written, error);
    }
    bool MoveNew(const std::string& from, const std::string& to, FileError* error) override
    {
        return inner_.MoveNew(from, to, error);
    }
    bool SetModifiedTime(FileHandle file, int64_t seconds, FileError* error) override
    {
        return inner_.SetModifiedTime(file, seconds, error);
    }
    bool Identify(FileHandle file, FileIdentity* identity) override { return inner_.Identify(file, identity); }
    bool IdentityAt(const std::string& path, FileIdentity* identity) override
    {
        return inner_.IdentityAt(path, identity);
    }
    // Overriding this does not catch RemoveIfSame, which goes to the inner file system by its own
    // path.
    bool Remove(const std::string& path) override { return inner_.Remove(path); }
    Removal RemoveIfSame(const std::string& path, const FileIdentity& identity) override
    {
        return inner_.RemoveIfSame(path, identity);
    }
    bool TakeBack(FileHandle file, const std::string& path, uint64_t size) override
    {
        return inner_.TakeBack(file, path, size);
    }
    void Close(FileHandle file) override { inner_.Close(file); }
    Entry Inspect(const std::string& path) override { return inner_.Inspect(path); }
    bool ListFolder(const std::string& path, std::vector<std::string>* names, FileError* error) override
    {
        return inner_.ListFolder(path, names, error);
    }
    bool RemoveFolder(const std::string& path) override { return inner_.RemoveFolder(path); }
    bool SameFile(const std::string& first, const std::string& second) override
    {
        return inner_.SameFile(first, second);
    }

private:
    // Not owned: the wrapped file system must outlive this object.
    FileApi& inner_;
};

} // namespace vantrel::testing
