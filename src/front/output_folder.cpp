#include "front/output_folder.h"
#include "front/run_texts.h"
#include "front/utf8_path.h"
#include "mail/unique_names.h"
#include "output/index_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace vantrel {
namespace {

    namespace fs = std::filesystem;

    bool ReadManifest(const fs::path& path, RunManifest* manifest)
    {
        std::ifstream in(path, std::ios::binary);
        nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
        if (!json.is_object()) {
            return false;
        }
        manifest->mailbox = json.value("mailbox", "");
        manifest->finished = json.value("finished", "");
        if (json.contains("files") && json["files"].is_array()) {
            for (const nlohmann::json& file : json["files"]) {
                if (file.is_string()) {
                    manifest->files.push_back(file.get<std::string>());
                }
            }
        }
        return true;
    }

    // Only files of the kinds a run writes (messages, mbox files, indexes), by plain names
    // inside the folder, are ever removed, whatever a manifest says.
    bool IsRemovableName(const std::string& name)
    {
        bool kind = (name.size() > 4 && name.ends_with(".eml")) || (name.size() > 5 && name.ends_with(".mbox"))
            || name.ends_with("index.csv");
        return kind && name.find('/') == std::string::npos && name.find('\\') == std::string::npos && name != "."
            && name != "..";
    }

    bool IsMailbox(const fs::path& path, const std::string& mailbox)
    {
        std::error_code error;
        return fs::equivalent(path, PathFromUtf8(mailbox), error) && !error;
    }

    // False only when a file that may go could not be removed.
    bool RemoveFile(const fs::path& path, const std::string& mailbox)
    {
        std::error_code error;
        fs::file_status status = fs::symlink_status(path, error);
        constexpr fs::perms kAnyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        if (error || status.type() != fs::file_type::regular || (status.permissions() & kAnyWrite) == fs::perms::none
            || IsMailbox(path, mailbox)) {
            return true;
        }
        return fs::remove(path, error) && !error;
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
    default:
        return true;
    }
}

bool IsMessageFileName(const std::string& name)
{
    constexpr std::string_view prefix = "mail_";
    constexpr std::string_view suffix = ".eml";
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) {
        return false;
    }
    std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

EarlierRun FindEarlierRun(const std::string& folder)
{
    EarlierRun earlier;
    std::error_code error;
    if (!fs::is_directory(PathFromUtf8(folder), error)) {
        return earlier;
    }
    fs::path manifest = PathFromUtf8(folder) / kManifestName;
    fs::file_status status = fs::symlink_status(manifest, error);
    earlier.hasManifest = status.type() == fs::file_type::regular;
    if (earlier.hasManifest) {
        ReadManifest(manifest, &earlier.manifest); // an unreadable one still marks the folder as used
    } else if (fs::exists(status)) {
        earlier.recordInTheWay = status.type() == fs::file_type::symlink ? FileError::IsLink
            : status.type() == fs::file_type::directory                  ? FileError::IsFolder
                                                                         : FileError::NotRegularFile;
    }
    for (fs::directory_iterator it(PathFromUtf8(folder), error), end; !error && it != end; it.increment(error)) {
        std::string name = Utf8FromPath(it->path().filename());
        if (IsMessageFileName(name)) {
            earlier.messageFiles.push_back(name);
        }
    }
    return earlier;
}

bool EarlierRun::Holds(const std::string& name) const
{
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

bool RemoveEarlierRun(
    const std::string& folder, const EarlierRun& earlier, const std::string& mailbox, std::string* kept)
{
    std::vector<std::string> names = earlier.messageFiles;
    for (const std::string& name : earlier.manifest.files) {
        if (IsRemovableName(name)) {
            names.push_back(name);
        }
    }
    if (earlier.hasManifest) {
        names.push_back(kManifestName);
    }
    for (const std::string& name : names) {
        if (!RemoveFile(PathFromUtf8(folder) / PathFromUtf8(name), mailbox)) {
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
    if (!path.has_extension()) {
        stem += "_mail"; // the folder cannot take the mailbox's own name
    }
    return Utf8FromPath(path.parent_path() / PathFromUtf8(stem));
}

std::string PrepareRunFolder(const std::string& folder, EarlierRun* earlier)
{
    std::string name = Utf8FromPath(PathFromUtf8(folder).filename());
    std::error_code error;
    fs::create_directory(PathFromUtf8(folder), error);
    // A link under the folder's name is never followed: it may lead out of the mailbox's folder.
    if (fs::symlink_status(PathFromUtf8(folder)).type() != fs::file_type::directory) {
        bool inTheWay = fs::exists(fs::symlink_status(PathFromUtf8(folder), error));
        return "The folder " + name + " could not be made: "
            + (inTheWay ? std::string("a file of that name is in the way.") : error.message() + ".");
    }
    *earlier = FindEarlierRun(folder);
    if (earlier->recordInTheWay != FileError::None) {
        return "The folder " + name + " holds " + kManifestName + ", which is not a file of this program.";
    }
    return {};
}

std::vector<std::string> LeftOver(const EarlierRun& earlier, const std::vector<std::string>& written)
{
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

void RemoveFiles(const std::string& folder, const std::vector<std::string>& names, const std::string& mailbox,
    const std::stop_token& stop, std::vector<std::string>* kept)
{
    for (const std::string& name : names) {
        if (stop.stop_requested() || !RemoveFile(PathFromUtf8(folder) / PathFromUtf8(name), mailbox)) {
            kept->push_back(name);
        }
    }
}

bool WriteManifest(FileApi& files, const std::string& folder, const RunManifest& manifest, FileError* error)
{
    nlohmann::json json
        = { { "mailbox", manifest.mailbox }, { "finished", manifest.finished }, { "files", manifest.files } };
    std::string text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
    return WriteWholeFile(files, JoinPath(folder, kManifestName), text, OutputMode::Replace, error);
}

std::string NowUtc()
{
    using namespace std::chrono;
    auto now = floor<seconds>(system_clock::now());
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
