/*
 * Keeps on disk, in one JSON file for each account, folder and mailbox, which messages were sent
 * or uploaded. Load reads the file into a map by key, Find looks a message up there, and Save
 * makes the folder and writes the whole map back. Load empties the map first, so it has to come
 * before any change that Save is to keep. A missing file is an empty record, while one that cannot
 * be read or belongs elsewhere is an error.
 */
#include "imap/upload_record.h"

#include "carve/message_hash.h"
#include "front/run_texts.h"
#include "output/index_file.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace vantrel {
namespace {

    constexpr const char* kFormat = "vantrel-imap-upload";
    // 256 MiB fits the 32-bit length passed to ReadAt, so the cast in ReadWhole loses nothing.
    constexpr uint64_t kLargestRecord = 256ull << 20;

    std::string Hex(uint64_t value)
    {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
        return text;
    }

    ImapError RecordError(std::string text, const std::string& path)
    {
        return MakeImapError(ImapErrorKind::Record, std::move(text) + " (" + path + ")");
    }

    nlohmann::json EntryJson(const std::string& key, const RecordEntry& entry)
    {
        nlohmann::json json = { { "key", key }, { "size", entry.size }, { "digest", entry.digest },
            { "state", entry.state == RecordEntry::State::Uploaded ? "uploaded" : "sent" } };
        // A UID of 0 means none is known and is left out; ReadEntry gives 0 back for a missing
        // one.
        if (entry.uid != 0)
            json["uid"] = entry.uid;
        return json;
    }

    // False for a missing or mistyped field or an unknown state. Of two entries with the same key
    // the later one stays.
    bool ReadEntry(const nlohmann::json& json, std::map<std::string, RecordEntry>* entries)
    {
        if (!json.is_object() || !json.value("key", nlohmann::json()).is_string()
            || !json.value("size", nlohmann::json()).is_number_unsigned()
            || !json.value("digest", nlohmann::json()).is_string()
            || !json.value("state", nlohmann::json()).is_string())
            return false;
        RecordEntry entry;
        entry.size = json["size"].get<uint64_t>();
        entry.digest = json["digest"].get<std::string>();
        const std::string state = json["state"].get<std::string>();
        if (state != "sent" && state != "uploaded")
            return false;
        entry.state = state == "uploaded" ? RecordEntry::State::Uploaded : RecordEntry::State::Sent;
        entry.uid = json.contains("uid") && json["uid"].is_number_unsigned() ? json["uid"].get<uint64_t>() : 0;
        (*entries)[json["key"].get<std::string>()] = std::move(entry);
        return true;
    }

    std::optional<std::string> ReadWhole(FileApi& files, const std::string& path, bool* missing)
    {
        uint64_t size = 0;
        FileError error = FileError::None;
        FileHandle file = files.OpenInput(path, &size, &error);
        if (file == kInvalidHandle) {
            *missing = error == FileError::NotFound;
            return std::nullopt;
        }
        std::string text(static_cast<size_t>(std::min(size, kLargestRecord)), '\0');
        uint32_t got = 0;
        // A file above the limit is not read, an empty one needs no read, and a short read counts
        // as a failure.
        const bool ok = size <= kLargestRecord
            && (text.empty()
                || (files.ReadAt(file, 0, text.data(), static_cast<uint32_t>(text.size()), &got)
                    && got == text.size()));
        files.Close(file);
        return ok ? std::optional<std::string>(std::move(text)) : std::nullopt;
    }

} // namespace

std::string RecordFileName(const RecordIdentity& identity)
{
    // The line breaks keep the parts separate, so that "a" with "bc" does not hash like "ab" with
    // "c".
    const std::string whole = identity.account + '\n' + identity.folder + '\n' + identity.mailbox;
    MessageHasher hasher;
    hasher.Add(reinterpret_cast<const unsigned char*>(whole.data()), whole.size());
    const MessageDigest digest = hasher.Finish();
    return "imap-" + Hex(digest.high) + Hex(digest.low) + ".json";
}

// Members are initialised in the order the class declares them: path_ needs folder_ already set
// and identity not yet moved from.
UploadRecord::UploadRecord(FileApi& files, std::string folder, RecordIdentity identity)
    : files_(files)
    , folder_(std::move(folder))
    , path_(folder_ + "/" + RecordFileName(identity))
    , identity_(std::move(identity))
{
}

ImapError UploadRecord::Load()
{
    entries_.clear();
    bool missing = false;
    const std::optional<std::string> text = ReadWhole(files_, path_, &missing);
    if (!text)
        return missing ? ImapError {} : RecordError("the upload record cannot be read", path_);
    // Exceptions are off here: broken JSON gives a value that is not an object, which the next
    // test refuses.
    const nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object() || json.value("format", "") != kFormat
        || !json.value("messages", nlohmann::json()).is_array())
        return RecordError("the upload record is not one this program wrote", path_);
    // The file name holds only a digest of these names, so the names themselves are compared too.
    if (json.value("account", "") != identity_.account || json.value("folder", "") != identity_.folder
        || json.value("mailbox", "") != identity_.mailbox)
        return RecordError("the upload record belongs to another upload", path_);
    uidValidity_ = json.value("uidValidity", uint64_t { 0 });
    for (const nlohmann::json& entry : json["messages"]) {
        // If a bad entry were skipped, Find would answer as for a message never recorded, so the
        // whole load fails.
        if (!ReadEntry(entry, &entries_))
            return RecordError("the upload record holds an entry that cannot be read", path_);
    }
    return {};
}

const RecordEntry* UploadRecord::Find(const std::string& key) const
{
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

// For "/a/b" the levels are "/a" and "/a/b"; the search starts at 1 so that the leading slash does
// not give an empty level.
ImapError UploadRecord::MakeFolders()
{
    // Each level of the state folder, the parents first.
    for (size_t slash = folder_.find_first_of("/\\", 1);; slash = folder_.find_first_of("/\\", slash + 1)) {
        const std::string level = folder_.substr(0, slash);
        // Looked at again when MakeFolder fails, since another process may have made the folder in
        // between.
        if (files_.Inspect(level).kind != EntryKind::Folder && !files_.MakeFolder(level, nullptr)
            && files_.Inspect(level).kind != EntryKind::Folder)
            return RecordError("the folder for the upload record cannot be made", level);
        // The loop has to end here: npos + 1 wraps to 0 and would start the search over.
        if (slash == std::string::npos)
            return {};
    }
}

ImapError UploadRecord::Save()
{
    if (ImapError error = MakeFolders())
        return error;
    nlohmann::json messages = nlohmann::json::array();
    for (const auto& [key, entry] : entries_)
        messages.push_back(EntryJson(key, entry));
    const nlohmann::json json
        = { { "format", kFormat }, { "version", 1 }, { "account", identity_.account }, { "folder", identity_.folder },
              { "mailbox", identity_.mailbox }, { "uidValidity", uidValidity_ }, { "messages", std::move(messages) } };
    // Bytes that are not UTF-8 are written as U+FFFD, where dump would throw by default.
    const std::string text = json.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    FileError error = FileError::None;
    if (!WriteWholeFile(files_, path_, text, OutputMode::Replace, &error))
        return RecordError("the upload record cannot be written: " + FileErrorText(error), path_);
    return {};
}

} // namespace vantrel
