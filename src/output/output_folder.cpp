/*
 * Looks after the folder that a run writes into: it finds what an earlier run left, makes folders,
 * picks free names and writes the run's JSON record. ReadManifest and RecordText are the two sides
 * of the record's format and have to change together. A record also holds the identity of its own
 * file, by which ReadOwnRecord tells it from a copy. File access goes through FileApi, and no
 * state is kept between calls.
 */
#include "output/output_folder.h"
#include "mail/unique_names.h"
#include "output/index_file.h"
#include "output/output_names.h"
#include "output/utf8_path.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>

namespace vantrel {
namespace {

    namespace fs = std::filesystem;

    // 256 MiB, which also fits the 32-bit count that ReadAt takes.
    constexpr uint64_t kLargestRecord = 256ull << 20;

    // The whole file, or nothing when it cannot be read whole.
    std::optional<std::string> ReadWholeFile(FileApi& files, const std::string& path)
    {
        uint64_t size = 0;
        FileHandle file = files.OpenInput(path, &size, nullptr);
        if (file == kInvalidHandle) {
            return std::nullopt;
        }
        // The buffer is capped at the limit before the size is judged, so a huge file cannot ask
        // for more memory than that; it is then turned down without being read.
        std::string text(static_cast<size_t>(std::min(size, kLargestRecord)), '\0');
        uint32_t got = 0;
        // A file that gives fewer bytes than its size promised counts as unreadable, since half a
        // record could pass for a shorter one.
        bool ok = size <= kLargestRecord && files.ReadAt(file, 0, text.data(), static_cast<uint32_t>(text.size()), &got)
            && got == text.size();
        files.Close(file);
        return ok ? std::optional<std::string>(std::move(text)) : std::nullopt;
    }

    // The strings under `key`. A missing key or one that is no array gives an empty list, and
    // items of another type are passed over.
    std::vector<std::string> Strings(const nlohmann::json& json, const char* key)
    {
        std::vector<std::string> strings;
        if (json.contains(key) && json[key].is_array()) {
            for (const nlohmann::json& item : json[key]) {
                if (item.is_string()) {
                    strings.push_back(item.get<std::string>());
                }
            }
        }
        return strings;
    }

    // [volume, file]: short, since a record may list many thousands.
    nlohmann::json IdentityJson(const FileIdentity& identity)
    {
        return nlohmann::json::array({ identity.volume, identity.file });
    }

    std::optional<FileIdentity> IdentityFrom(const nlohmann::json& json)
    {
        // Checked before the conversion: a negative or fractional number, or a list of another
        // length, means no identity.
        if (!json.is_array() || json.size() != 2 || !json[0].is_number_unsigned() || !json[1].is_number_unsigned()) {
            return std::nullopt;
        }
        return FileIdentity { json[0].get<uint64_t>(), json[1].get<uint64_t>() };
    }

    // `name` as a JSON string: a plain one, as a message file's name is, without the library.
    void AppendQuoted(std::string* text, const std::string& name)
    {
        // "mail_12.eml" can be copied as it is. A quote, a backslash, a control character or a
        // non-ASCII byte sends the name to the library, which escapes what it must and puts U+FFFD
        // for broken UTF-8 instead of throwing.
        bool plain = std::ranges::all_of(name, [](char c) {
            auto byte = static_cast<unsigned char>(c);
            return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
        });
        if (!plain) {
            *text += nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            return;
        }
        *text += '"';
        *text += name;
        *text += '"';
    }

    // Appends the files' identities as the record's "identities", one a line, so that many
    // thousands of them cost no tree of objects on the way.
    void AppendIdentities(std::string* text, const std::map<std::string, FileIdentity>& identities)
    {
        // An estimate of 56 bytes an entry spares repeated copying as the text grows; longer names
        // still fit, as the string grows when needed.
        text->reserve(text->size() + identities.size() * 56 + 32);
        *text += ",\n  \"identities\": {";
        // The comma goes before each entry but the first, so that none is left after the last,
        // where JSON forbids it.
        const char* separator = "\n    ";
        for (const auto& [name, identity] : identities) {
            *text += separator;
            AppendQuoted(text, name);
            *text += ": [";
            *text += std::to_string(identity.volume);
            *text += ", ";
            *text += std::to_string(identity.file);
            *text += ']';
            separator = ",\n    ";
        }
        *text += "\n  }";
    }

    // The identities under `key`, by name; a record of an older version has none.
    std::map<std::string, FileIdentity> Identities(const nlohmann::json& json, const char* key)
    {
        std::map<std::string, FileIdentity> identities;
        if (json.contains(key) && json[key].is_object()) {
            for (const auto& [name, value] : json[key].items()) {
                // An entry that is no proper identity is dropped alone; its file stays listed,
                // just without one.
                if (std::optional<FileIdentity> identity = IdentityFrom(value)) {
                    identities[name] = *identity;
                }
            }
        }
        return identities;
    }

    bool ReadManifest(
        FileApi& files, const std::string& path, RunManifest* manifest, std::optional<FileIdentity>* identity)
    {
        std::optional<std::string> text = ReadWholeFile(files, path);
        // Parsing without exceptions gives a value that is not an object for broken text, and for
        // the empty text that stands in for an unreadable file. The next test catches both.
        nlohmann::json json = nlohmann::json::parse(text.value_or(std::string()), nullptr, false);
        // Every record this program writes lists its files: JSON without that list is the user's.
        if (!text || !json.is_object() || !json.contains("files") || !json["files"].is_array()) {
            return false;
        }
        manifest->mailbox = json.value("mailbox", "");
        manifest->finished = json.value("finished", "");
        manifest->files = Strings(json, "files");
        manifest->identities = Identities(json, "identities");
        if (json.contains("attachments") && json["attachments"].is_array()) {
            for (const nlohmann::json& folder : json["attachments"]) {
                // The null default makes an entry without "folder" fail the string test, so it is
                // skipped like one of the wrong type.
                if (folder.is_object() && folder.value("folder", nlohmann::json()).is_string()) {
                    manifest->attachments.push_back({ folder["folder"].get<std::string>(), Strings(folder, "files"),
                        Identities(folder, "identities") });
                }
            }
        }
        manifest->cut = Strings(json, "cut");
        *identity = json.contains("record") ? IdentityFrom(json["record"]) : std::nullopt;
        return true;
    }

    // Builds the part of the record that goes through the library. The files' own identities are
    // left out here, as RecordText adds them as text; those of attachments are included.
    // "attachments" appears only if there are any.
    nlohmann::json ManifestJson(const RunManifest& manifest)
    {
        nlohmann::json json
            = { { "mailbox", manifest.mailbox }, { "finished", manifest.finished }, { "files", manifest.files } };
        for (const SavedAttachments& saved : manifest.attachments) {
            nlohmann::json folder = { { "folder", saved.folder }, { "files", saved.files } };
            for (const auto& [name, identity] : saved.identities) {
                folder["identities"][name] = IdentityJson(identity);
            }
            json["attachments"].push_back(std::move(folder));
        }
        return json;
    }

} // namespace

bool LeftAFile(const MessageReport& message)
{
    switch (message.outcome) {
    case MessageOutcome::CannotCreate:
    case MessageOutcome::OutputFull:
        return false;
    case MessageOutcome::Stopped:
        return message.bytes != 0; // an empty file cut off by a stop is removed again
    // A message whose write failed counts as well: the part that was written is a file to be
    // listed.
    default:
        return true;
    }
}

bool IsMessageFileName(const std::string& name)
{
    constexpr std::string_view prefix = "mail_";
    constexpr std::string_view suffix = ".eml";
    // At least one digit is required: "mail_.eml" has exactly the nine characters of prefix and
    // suffix and is refused, "mail_7.eml" passes.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) {
        return false;
    }
    std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

EarlierRun FindEarlierRun(FileApi& files, const std::string& folder)
{
    EarlierRun earlier;
    std::vector<std::string> names;
    // A folder that cannot be listed, for instance because it is not there yet, counts as holding
    // no earlier run.
    if (!files.ListFolder(folder, &names, nullptr)) {
        return earlier;
    }
    std::string manifest = JoinPath(folder, kManifestName);
    EntryKind record = files.Inspect(manifest).kind;
    earlier.hasManifest = record == EntryKind::File;
    if (earlier.hasManifest && !ReadManifest(files, manifest, &earlier.manifest, &earlier.recordIdentity)) {
        // hasManifest stays true here, so callers see that a record file exists although nothing
        // could be taken from it. The second flag serves those that ask only whether something is
        // in the way.
        earlier.recordUnreadable = true;
        earlier.recordInTheWay = FileError::Other;
    } else if (!earlier.hasManifest && record != EntryKind::Missing) {
        // Something other than a file has the record's name; its kind becomes the error, so that
        // the user can be told what it is.
        earlier.recordInTheWay = record == EntryKind::Link ? FileError::IsLink
            : record == EntryKind::Folder                  ? FileError::IsFolder
                                                           : FileError::NotRegularFile;
    }
    // Numbered message files are gathered whether or not a record was found.
    for (const std::string& name : names) {
        if (IsMessageFileName(name)) {
            earlier.messageFiles.push_back(name);
        }
    }
    return earlier;
}

bool EarlierRun::Holds(const std::string& name) const
{
    // Numbered files and the record belong to a run by their names alone, whatever the record
    // lists.
    if (IsMessageFileName(name) || name == kManifestName) {
        return true;
    }
    for (const std::string& file : manifest.files) {
        // Being listed is not enough: the name must also be one that IsOwnOutputName accepts for
        // that mailbox. The two names are then compared by their keys, not by their spelling.
        if (IsOwnOutputName(file, manifest.mailbox) && UniqueNames::Key(file) == UniqueNames::Key(name)) {
            return true;
        }
    }
    return false;
}

// The folder offered for a mailbox, next to it and named after it: "mail/Inbox.mbox" gives
// "mail/Inbox".
std::string FolderBeside(const std::string& mailbox)
{
    fs::path path = PathFromUtf8(mailbox);
    std::string stem = Utf8FromPath(path.stem());
    if (stem.empty() || stem == "." || stem == "..") {
        stem = "mailbox";
    }
    // Without an extension the stem is the whole name, so "mail/Inbox" gives "mail/Inbox_mail".
    if (!path.has_extension()) {
        stem += "_mail"; // the folder cannot take the mailbox's own name
    }
    return Utf8FromPath(path.parent_path() / PathFromUtf8(stem));
}

FileError FolderInTheWay(FileApi& files, const std::string& folder)
{
    // Climbs from the folder to the nearest entry that exists, which decides. For "out/a/b" with
    // only "out" present, the answer is whether "out" is a writable folder.
    for (std::string path = folder;;) {
        // An empty path means that a relative one has run out of steps, so the current folder is
        // judged.
        Entry entry = files.Inspect(path.empty() ? std::string(".") : path);
        if (entry.kind == EntryKind::Folder) {
            return entry.writable ? FileError::None : FileError::ReadOnly;
        }
        if (entry.kind != EntryKind::Missing) {
            // A link is named as such only in the folder's own place; anything else found on the
            // way up that is no folder is reported as Exists.
            return entry.kind == EntryKind::Link && path == folder ? FileError::IsLink : FileError::Exists;
        }
        size_t cut = path.find_last_of("/\\");
        // Also ends the climb: neither an empty path nor one directly below the root has a parent
        // left to look at.
        if (path.empty() || cut == 0) {
            return FileError::None; // the root is not ours to judge: making the folder will tell
        }
        path = cut == std::string::npos ? std::string() : path.substr(0, cut);
    }
}

// Makes the folder and the parents it lacks, outermost first, by calling itself for the parent. A
// folder already there is success, so repeated calls do no harm. After a failure, parents made on
// the way remain.
bool MakeFolders(FileApi& files, const std::string& path, FileError* error)
{
    EntryKind there = files.Inspect(path).kind;
    if (there == EntryKind::Folder) {
        return true;
    }
    if (there != EntryKind::Missing) {
        *error = there == EntryKind::Link ? FileError::IsLink : FileError::Exists;
        return false;
    }
    size_t cut = path.find_last_of("/\\");
    std::string parent = cut == std::string::npos || cut == 0 ? std::string() : path.substr(0, cut);
    // In "C:\mail" the parent is "C:", which is a drive and cannot be made.
    bool drive = parent.size() == 2 && parent[1] == ':';
    if (!parent.empty() && !drive && !MakeFolders(files, parent, error)) {
        return false;
    }
    FileError made = FileError::None;
    // Looked at again after the call, so that true means a real folder is there. If the call gave
    // no reason of its own, NotFound stands for it.
    if (!files.MakeFolder(path, &made) || files.Inspect(path).kind != EntryKind::Folder) {
        *error = made == FileError::None ? FileError::NotFound : made;
        return false;
    }
    return true;
}

namespace {

    // The record's text, with the identity of `file`, where it is being written.
    std::string RecordText(FileApi& files, FileHandle file, const RunManifest& manifest)
    {
        nlohmann::json json = ManifestJson(manifest);
        // The identity is taken from the open file, before its text exists. Moving the file to its
        // final name afterwards keeps it the same file, so the value still holds.
        if (FileIdentity own; files.Identify(file, &own)) {
            json["record"] = IdentityJson(own);
        }
        if (!manifest.cut.empty()) {
            json["cut"] = manifest.cut;
        }
        if (!manifest.attachmentsNotAllRead.empty()) {
            json["attachmentsNotAllRead"] = manifest.attachmentsNotAllRead;
        }
        std::string text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        if (!manifest.identities.empty()) {
            // The library ends the object with "\n}". Cutting those two characters leaves it open
            // after its last member, and AppendIdentities goes on with a comma. ManifestJson puts
            // in three members or more, so there is one for the comma to follow.
            text.resize(text.size() - 2); // the closing "\n}" follows the identities
            AppendIdentities(&text, manifest.identities);
            text += "\n}";
        }
        return text + '\n';
    }

    // A new record is made under a name of its own beside its place, so that a run cut short
    // leaves no record cut under the record's name; an earlier one OpenOutput replaces so itself.
    FileHandle OpenRecord(FileApi& files, const std::string& path, std::string* made, FileError* error)
    {
        // Whatever has the name already is left to OpenOutput, and `made` equal to `path` tells
        // WriteManifest that no move is needed.
        if (files.Inspect(path).kind != EntryKind::Missing) {
            *made = path;
            return files.OpenOutput(path, OutputMode::Replace, error);
        }
        for (int attempt = 1; attempt <= 8; ++attempt) {
            *made = path + "." + std::to_string(attempt) + ".tmp";
            // For "vantrel-run.json" the names tried are "vantrel-run.json.1.tmp" to
            // "vantrel-run.json.8.tmp". Only a taken name leads on to the next; other errors go
            // back to the caller at once.
            FileHandle file = files.OpenOutput(*made, OutputMode::CreateNew, error);
            if (file != kInvalidHandle || *error != FileError::Exists) {
                return file;
            }
        }
        return kInvalidHandle;
    }

} // namespace

bool WriteManifest(
    FileApi& files, const std::string& folder, const RunManifest& manifest, FileError* error, const std::string& name)
{
    std::string path = JoinPath(folder, name);
    std::string made;
    FileHandle file = OpenRecord(files, path, &made, error);
    if (file == kInvalidHandle) {
        return false;
    }
    if (!WriteAndFinish(files, file, made, RecordText(files, file, manifest), error)) {
        return false;
    }
    // MoveNew does not replace, so a record that turned up under the name meanwhile is kept and
    // this one is given up, its temporary file removed.
    if (made != path && !files.MoveNew(made, path, error)) {
        files.Remove(made);
        return false;
    }
    return true;
}

// Reads a record only if it still is the very file that a run wrote. A copy has another identity
// than the one written inside it and is refused, and so is a record that holds none. `manifest`
// may be filled even when the result is false.
bool ReadOwnRecord(FileApi& files, const std::string& path, RunManifest* manifest)
{
    std::optional<FileIdentity> recorded;
    FileIdentity there;
    return files.Inspect(path).kind == EntryKind::File && ReadManifest(files, path, manifest, &recorded) && recorded
        && files.IdentityAt(path, &there) && there == *recorded;
}

std::string NumberedName(const std::string& name, int n)
{
    size_t dot = name.find('.');
    // The number goes before the first dot, so "Inbox.tar.gz" becomes "Inbox (2).tar.gz". A name
    // that starts with a dot, or has none, gets it at the end: ".Trash (2)".
    dot = dot == 0 || dot == std::string::npos ? name.size() : dot;
    return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

std::string FreeName(FileApi& files, const std::string& folder, const std::string& name)
{
    std::string free = name;
    // Numbers start at 2, the plain name being the first, and each try is built from `name`, not
    // from the one before. The result was free only when looked at, so the file is still best
    // opened with CreateNew.
    for (int n = 2; n < 10000 && files.Inspect(JoinPath(folder, free)).kind != EntryKind::Missing; ++n) {
        free = NumberedName(name, n);
    }
    return free;
}

std::string NowUtc()
{
    using namespace std::chrono;
    // Rounded down to whole seconds; the system clock counts from 1970 in UTC, so no time zone
    // comes into it.
    auto now = floor<seconds>(system_clock::now());
    auto day = floor<days>(now);
    year_month_day date(day);
    // What remains after the whole days is the time of day: 65 seconds after the epoch gives
    // "1970-01-01T00:01:05Z".
    hh_mm_ss time(now - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return text;
}

} // namespace vantrel
