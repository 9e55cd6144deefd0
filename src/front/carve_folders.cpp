/*
 * Picks folder names for the images of a carve and clears what earlier carves left under them. The
 * constructor reads the output folder once and groups its entries by folded image name; Choose
 * works from that picture and from the names it has given so far, without looking at the disk
 * again. ClearEarlier is independent of both and examines each folder afresh before removing
 * anything.
 */
#include "front/carve_folders.h"

#include "mail/unique_names.h"
#include "output/output_folder.h"
#include "output/utf8_path.h"

#include <algorithm>
#include <filesystem>

namespace vantrel {
namespace {

    namespace fs = std::filesystem;

    // The image name of a group folder's name, or empty for any other name.
    std::string ImagePart(const std::string& name)
    {
        size_t at = name.rfind('@');
        if (at == std::string::npos || at == 0 || name.size() < at + 4) {
            return {};
        }
        std::string_view shift(name.data() + at + 1, name.size() - at - 1);
        bool shaped = (shift[0] == '+' || shift[0] == '-') && shift.substr(1, 2) == "0x"
            && shift.find_first_not_of("0123456789abcdef", 3) == std::string_view::npos && shift.size() > 3;
        return shaped ? name.substr(0, at) : std::string();
    }

} // namespace

CarveFolders::CarveFolders(std::string outputFolder)
    : outputFolder_(std::move(outputFolder))
{
    std::error_code error;
    for (fs::directory_iterator it(PathFromUtf8(outputFolder_), error), end; !error && it != end; it.increment(error)) {
        std::string image = ImagePart(Utf8FromPath(it->path().filename()));
        if (image.empty()) {
            continue;
        }
        Entry entry { Utf8FromPath(it->path()) };
        std::error_code ignored;
        // The status of the entry itself is taken, not of a link's target. A link or a file keeps
        // both flags false and so blocks its name in Choose.
        if (it->symlink_status(ignored).type() == fs::file_type::directory) {
            EarlierRun earlier = FindEarlierRun(PlatformFiles(), entry.folder);
            entry.earlier = earlier.Any() && earlier.recordInTheWay == FileError::None;
            entry.empty = fs::is_empty(it->path(), ignored);
        }
        byName_[UniqueNames::Key(image)].push_back(entry);
    }
}

std::string CarveFolders::Choose(const std::string& name, std::vector<std::string>* earlier)
{
    for (int use = 1;; ++use) {
        std::string candidate = use == 1 ? name : name + "_" + std::to_string(use);
        std::string key = UniqueNames::Key(candidate);
        if (!given_.insert(key).second) {
            continue;
        }
        const std::vector<Entry>& entries = byName_[key];
        // A name without entries passes too, as the test holds for an empty list. One foreign
        // entry is enough to move on to the next number.
        if (std::all_of(entries.begin(), entries.end(), [](const Entry& e) { return e.earlier || e.empty; })) {
            earlier->clear();
            for (const Entry& entry : entries) {
                if (entry.earlier) {
                    earlier->push_back(entry.folder);
                }
            }
            return candidate;
        }
    }
}

bool CarveFolders::ClearEarlier(
    const std::vector<std::string>& folders, const std::string& image, std::string* failed, std::vector<KeptFile>* kept)
{
    for (const std::string& folder : folders) {
        std::vector<KeptFile> left;
        if (!RemoveEarlierRun(PlatformFiles(), folder, FindEarlierRun(PlatformFiles(), folder), image, failed, &left)) {
            *failed = JoinPath(folder, *failed);
            return false;
        }
        for (KeptFile& file : left) {
            kept->push_back({ JoinPath(folder, file.name), file.reason });
        }
        // Files that were kept leave the folder non-empty, so it stays with them.
        PlatformFiles().RemoveFolder(folder); // only an empty folder goes
    }
    return true;
}

} // namespace vantrel
