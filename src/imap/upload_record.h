#pragma once

#include "engine/file_api.h"
#include "imap/imap_error.h"

#include <cstdint>
#include <map>
#include <string>

namespace vantrel {

// What went up from one mailbox to one folder of one account, so that a later run adds only
// the rest. "sent" means the APPEND went out and its answer was never read.
struct RecordEntry {
    enum class State { Sent, Uploaded };
    State state = State::Sent;
    uint64_t size = 0;
    std::string digest;
    uint64_t uid = 0; // the server's APPENDUID where it has UIDPLUS
};

struct RecordIdentity {
    std::string account; // AccountName: no secret
    std::string folder;
    std::string mailbox;
};

class UploadRecord {
public:
    UploadRecord(FileApi& files, std::string folder, RecordIdentity identity);

    // Reads the record; a missing one is an empty record. A record of another upload, or one
    // that cannot be read, is an error: it is never replaced unseen.
    ImapError Load();
    // Writes the record whole under a new name and renames it over the old one.
    ImapError Save();

    const RecordEntry* Find(const std::string& key) const;
    void Set(const std::string& key, RecordEntry entry) { entries_[key] = std::move(entry); }
    void Forget(const std::string& key) { entries_.erase(key); }
    void Clear() { entries_.clear(); }
    bool Empty() const { return entries_.empty(); }
    size_t Count() const { return entries_.size(); }
    uint64_t UidValidity() const { return uidValidity_; }
    void SetUidValidity(uint64_t value) { uidValidity_ = value; }
    const std::string& Path() const { return path_; }

private:
    ImapError MakeFolders();

    FileApi& files_;
    std::string folder_;
    std::string path_;
    RecordIdentity identity_;
    uint64_t uidValidity_ = 0;
    std::map<std::string, RecordEntry> entries_;
};

// The record's file name for one account, folder and mailbox: readable, and unique by a digest.
std::string RecordFileName(const RecordIdentity& identity);

} // namespace vantrel
