/*
 * Finds what an earlier run left in a folder, removes it, and records what a run wrote.
 * WriteManifest stores a JSON record; FindEarlierRun reads it back and adds the message files it
 * recognises by name. The resulting EarlierRun is what RemoveEarlierRun, LeftOver and
 * RecordProblem work from. PrepareRunFolder makes the folder and fills in that EarlierRun without
 * removing anything. File names out of a record pass IsRemovableName before they are put up for
 * removal, and RemoveFile looks at the disk once more before it deletes.
 */
#include "front/output_folder.h"
#include "front/attachment_folders.h"
#include "front/run_texts.h"
#include "front/utf8_path.h"
#include "mail/unique_names.h"
#include "output/index_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>

namespace vantrel {
namespace {

    namespace fs = std::filesystem;

    // 256 MiB, or 268,435,456 bytes. A larger file is read up to here only, which bounds the
    // allocation and keeps the size within the uint32_t that ReadAt takes.
    constexpr uint64_t kLargestRecord = 256ull << 20;

    // Gives an empty text when the file cannot be opened or read. ReadManifest needs no error of
    // its own for that, as an empty text does not parse.
    std::string ReadWholeFile(FileApi& files, const std::string& path)
    {
        uint64_t size = 0;
        FileHandle file = files.OpenInput(path, &size, nullptr);
        if (file == kInvalidHandle) {
            return {};
        }
        std::string text(static_cast<size_t>(std::min(size, kLargestRecord)), '\0');
        uint32_t got = 0;
        bool ok = files.ReadAt(file, 0, text.data(), static_cast<uint32_t>(text.size()), &got);
        files.Close(file);
        text.resize(ok ? got : 0);
        return text;
    }

    // A missing key, or a value that is no array, gives an empty list; items that are not strings
    // are passed over.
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

    bool ReadManifest(FileApi& files, const std::string& path, RunManifest* manifest)
    {
        // With `false` as the last argument the parser throws nothing on bad input but gives a
        // discarded value, which the object test below turns down.
        nlohmann::json json = nlohmann::json::parse(ReadWholeFile(files, path), nullptr, false);
        if (!json.is_object()) {
            return false;
        }
        manifest->mailbox = json.value("mailbox", "");
        manifest->finished = json.value("finished", "");
        manifest->files = Strings(json, "files");
        if (json.contains("attachments") && json["attachments"].is_array()) {
            for (const nlohmann::json& folder : json["attachments"]) {
                // Asking for the value as plain JSON avoids the exception that a folder of another
                // type would raise if it were asked for as a string.
                if (folder.is_object() && folder.value("folder", nlohmann::json()).is_string()) {
                    manifest->attachments.push_back({ folder["folder"].get<std::string>(), Strings(folder, "files") });
                }
            }
        }
        return true;
    }

    // Only files of the kinds a run writes (messages, mbox files, indexes), by plain names
    // inside the folder, are ever removed, whatever a manifest says.
    bool IsRemovableName(const std::string& name)
    {
        // The sizes rule out a bare ".eml" or ".mbox". An index may have something before its
        // name, so "Inbox.index.csv" passes as well as "index.csv".
        bool kind = (name.size() > 4 && name.ends_with(".eml")) || (name.size() > 5 && name.ends_with(".mbox"))
            || name.ends_with("index.csv");
        return kind && name.find('/') == std::string::npos && name.find('\\') == std::string::npos && name != "."
            && name != "..";
    }

    // False only when a file that may go could not be removed.
    bool RemoveFile(FileApi& files, const std::string& path, const std::string& mailbox)
    {
        Entry entry = files.Inspect(path);
        // A missing file, a link, a folder, a read-only file and the mailbox itself are left alone
        // and still give true, so the callers carry on with the next name.
        if (entry.kind != EntryKind::File || !entry.writable || files.SameFile(path, mailbox)) {
            return true;
        }
        return files.Remove(path);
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
    // A broken chain and a failed write count as leaving a file, since what was stored before the
    // break stays.
    default:
        return true;
    }
}

bool IsMessageFileName(const std::string& name)
{
    constexpr std::string_view prefix = "mail_";
    constexpr std::string_view suffix = ".eml";
    // The size must exceed 5 + 4, so "mail_.eml" with its 9 characters has no number and is
    // refused, while "mail_7.eml" passes.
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
    if (!files.ListFolder(folder, &names, nullptr)) {
        return earlier;
    }
    std::string manifest = JoinPath(folder, kManifestName);
    EntryKind record = files.Inspect(manifest).kind;
    earlier.hasManifest = record == EntryKind::File;
    if (earlier.hasManifest) {
        ReadManifest(files, manifest, &earlier.manifest); // an unreadable one still marks the folder as used
    } else if (record != EntryKind::Missing) {
        // Something other than a regular file under the record's name is not read. The reason is
        // kept for RecordProblem and PrepareRunFolder, which turn it into a message.
        earlier.recordInTheWay = record == EntryKind::Link ? FileError::IsLink
            : record == EntryKind::Folder                  ? FileError::IsFolder
                                                           : FileError::NotRegularFile;
    }
    for (const std::string& name : names) {
        if (IsMessageFileName(name)) {
            earlier.messageFiles.push_back(name);
        }
    }
    return earlier;
}

bool EarlierRun::Holds(const std::string& name) const
{
    // Message files go by the shape of the name alone, whether or not this run's list has them.
    // Names from the record are compared by their folded keys below.
    if (IsMessageFileName(name) || name == kManifestName) {
        return true;
    }
    for (const std::string& file : manifest.files) {
        if (IsRemovableName(file) && UniqueNames::Key(file) == UniqueNames::Key(name)) {
            return true;
        }
    }
    return false;
}

std::string RecordProblem(const EarlierRun& earlier)
{
    if (earlier.recordInTheWay == FileError::None) {
        return {};
    }
    return std::string(kManifestName) + " " + FileErrorText(earlier.recordInTheWay)
        + ", not a record of this program; nothing is written there";
}

bool RemoveEarlierRun(FileApi& files, const std::string& folder, const EarlierRun& earlier, const std::string& mailbox,
    std::string* kept, std::vector<std::string>* keptFolders)
{
    // The attachments' folders go first and the record last. A failure returns early and so leaves
    // the record in place, and a later FindEarlierRun can still read what there is to remove.
    for (const SavedAttachments& saved : earlier.manifest.attachments) {
        FolderRemoval removal = RemoveAttachmentFolder(files, folder, saved, mailbox);
        if (removal == FolderRemoval::Failed) {
            *kept = saved.folder;
            return false;
        }
        // A folder that was kept is no failure: the caller is told of it, if it asked, and the
        // removal goes on.
        if (removal == FolderRemoval::Kept && keptFolders != nullptr) {
            keptFolders->push_back(saved.folder);
        }
    }
    std::vector<std::string> names = earlier.messageFiles;
    for (const std::string& name : earlier.manifest.files) {
        if (IsRemovableName(name)) {
            // A message file may stand in both lists. The second removal then finds it missing,
            // which RemoveFile takes as done.
            names.push_back(name);
        }
    }
    if (earlier.hasManifest) {
        names.push_back(kManifestName);
    }
    for (const std::string& name : names) {
        if (!RemoveFile(files, JoinPath(folder, name), mailbox)) {
            *kept = name;
            return false;
        }
    }
    return true;
}

std::string FolderBeside(const std::string& mailbox)
{
    fs::path path = PathFromUtf8(mailbox);
    std::string stem = Utf8FromPath(path.stem());
    if (stem.empty() || stem == "." || stem == "..") {
        stem = "mailbox";
    }
    // "/m/Inbox.dbx" gives "/m/Inbox", but "/m/Inbox" gives "/m/Inbox_mail". A name such as ".dbx"
    // has no extension by the rules of std::filesystem and becomes ".dbx_mail".
    if (!path.has_extension()) {
        stem += "_mail"; // the folder cannot take the mailbox's own name
    }
    return Utf8FromPath(path.parent_path() / PathFromUtf8(stem));
}

std::string PrepareRunFolder(FileApi& files, const std::string& folder, EarlierRun* earlier)
{
    std::string name = Utf8FromPath(PathFromUtf8(folder).filename());
    FileError error = FileError::None;
    bool made = files.MakeFolder(folder, &error);
    // A link under the folder's name is never followed: it may lead out of the mailbox's folder.
    EntryKind there = files.Inspect(folder).kind;
    // What stands there now decides, not the result of MakeFolder. `made` only helps to choose the
    // text: a folder reported as made but missing is told as NotFound.
    if (there != EntryKind::Folder) {
        return "The folder " + name + " could not be made: "
            + (there != EntryKind::Missing ? std::string("a file of that name is in the way.")
                                           : FileErrorText(made ? FileError::NotFound : error) + ".");
    }
    *earlier = FindEarlierRun(files, folder);
    if (earlier->recordInTheWay != FileError::None) {
        return "The folder " + name + " holds " + kManifestName + ", which is not a file of this program.";
    }
    return {};
}

std::vector<std::string> LeftOver(const EarlierRun& earlier, const std::vector<std::string>& written)
{
    // Starts with the names just written and then also takes each name put on the list, so a file
    // found both by its shape and in the record is listed once. With mail_1 to mail_3 from before
    // and mail_1 written again, mail_2 and mail_3 are left.
    std::set<std::string> now;
    for (const std::string& name : written) {
        now.insert(UniqueNames::Key(name));
    }
    std::vector<std::string> left;
    auto keep = [&](const std::string& name) {
        if (now.insert(UniqueNames::Key(name)).second) {
            left.push_back(name);
        }
    };
    std::for_each(earlier.messageFiles.begin(), earlier.messageFiles.end(), keep);
    for (const std::string& name : earlier.manifest.files) {
        if (IsRemovableName(name)) {
            keep(name);
        }
    }
    return left;
}

void RemoveFiles(FileApi& files, const std::string& folder, const std::vector<std::string>& names,
    const std::string& mailbox, const std::stop_token& stop, std::vector<std::string>* kept)
{
    for (const std::string& name : names) {
        // Once a stop has come, the names still to do are reported as kept without being touched.
        // A file that cannot be removed does not end the loop, unlike in RemoveEarlierRun.
        if (stop.stop_requested() || !RemoveFile(files, JoinPath(folder, name), mailbox)) {
            kept->push_back(name);
        }
    }
}

bool WriteManifest(FileApi& files, const std::string& folder, const RunManifest& manifest, FileError* error)
{
    nlohmann::json json
        = { { "mailbox", manifest.mailbox }, { "finished", manifest.finished }, { "files", manifest.files } };
    for (const SavedAttachments& saved : manifest.attachments) {
        // The key appears with the first folder. A record without attachments lacks it, which
        // ReadManifest reads as none.
        json["attachments"].push_back({ { "folder", saved.folder }, { "files", saved.files } });
    }
    if (!manifest.attachmentsNotAllRead.empty()) {
        json["attachmentsNotAllRead"] = manifest.attachmentsNotAllRead;
    }
    // Bytes that are not valid UTF-8, as a file name may hold, are written as U+FFFD; the default
    // handler would throw instead.
    std::string text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
    return WriteWholeFile(files, JoinPath(folder, kManifestName), text, OutputMode::Replace, error);
}

std::string NowUtc()
{
    using namespace std::chrono;
    auto now = floor<seconds>(system_clock::now());
    // Splits the time into whole days and the rest: 90,061 seconds after the epoch are day 1 and
    // 3,661 seconds, written as "1970-01-02T01:01:01Z".
    auto day = floor<days>(now);
    year_month_day date(day);
    hh_mm_ss time(now - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return text;
}

} // namespace vantrel
