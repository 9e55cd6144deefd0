#include "cli/mailbox_list.h"

#include "engine/file_api.h"
#include "front/output_folder.h"
#include "front/store_files.h"
#include "front/utf8_path.h"
#include "mail/file_names.h"
#include "mail/unique_names.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace vantrel {
namespace {

    namespace fs = std::filesystem;

    std::string Lower(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(),
            [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
        return text;
    }

    struct Found {
        std::string path;
        fs::path relativeFolder; // below the folder given as input
    };

    // The folder as given, then the file's place below it joined with '/' as every path the
    // program makes, so that texts and JSON read the same on every platform.
    std::string FoundPath(const std::string& folder, const fs::path& top, const fs::path& path)
    {
        std::u8string relative = path.lexically_relative(top).generic_u8string();
        if (relative.empty()) {
            return Utf8FromPath(path);
        }
        return JoinPath(folder, std::string(relative.begin(), relative.end()));
    }

    template <typename Iterator>
    void Collect(const std::string& folder, Iterator it, std::vector<Found>* found, MailboxList* list)
    {
        const fs::path top = PathFromUtf8(folder);
        std::error_code error;
        for (Iterator end; !error && it != end; it.increment(error)) {
            const fs::path& path = it->path();
            std::string name = Utf8FromPath(path.filename());
            if (!it->is_regular_file(error)) {
                continue;
            }
            if (IsStoreFile(name)) {
                list->skipped.push_back(FoundPath(folder, top, path));
            } else if (Lower(Utf8FromPath(path.extension())) == ".dbx") {
                found->push_back({ FoundPath(folder, top, path), path.parent_path().lexically_relative(top) });
            }
        }
    }

    std::vector<Found> FolderMailboxes(const std::string& folder, bool recursive, MailboxList* list)
    {
        std::vector<Found> found;
        std::error_code error;
        fs::path top = PathFromUtf8(folder);
        if (recursive) {
            Collect(folder, fs::recursive_directory_iterator(top, error), &found, list);
        } else {
            Collect(folder, fs::directory_iterator(top, error), &found, list);
        }
        std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
        return found;
    }

    // The mailbox's name made as safe as a message file's: it names a folder or an mbox.
    std::string Stem(const std::string& path)
    {
        std::string stem = SafeNameText(Utf8FromPath(PathFromUtf8(path).stem()), kMaxNameBytes);
        return stem.empty() ? "mailbox" : stem;
    }

    // Hands out the stems of one call: the first of `stem`, `stem_2`, `stem_3`, ... that no
    // earlier mailbox of the call took in the same folder (case folded, as some file systems
    // compare) and that nothing of the user's stands under in that folder. What an earlier
    // run of this program left there stays usable: the rule on earlier runs refuses or
    // replaces it.
    class StemChooser {
    public:
        StemChooser(bool mbox, bool index)
            : mbox_(mbox)
            , index_(index)
        {
        }

        std::string Choose(const std::string& folder, const std::string& stem)
        {
            for (int use = 1;; ++use) {
                std::string candidate = use == 1 ? stem : stem + "_" + std::to_string(use);
                if (given_.insert(UniqueNames::Key(JoinPath(folder, candidate))).second && Free(folder, candidate)) {
                    return candidate;
                }
            }
        }

    private:
        bool Free(const std::string& folder, const std::string& stem)
        {
            if (!mbox_) {
                return FreeFolder(JoinPath(folder, stem));
            }
            auto [at, added] = earlier_.try_emplace(folder);
            if (added) {
                at->second = FindEarlierRun(PlatformFiles(), folder);
            }
            return FreeFile(folder, stem + ".mbox", at->second)
                && (!index_ || FreeFile(folder, stem + ".index.csv", at->second));
        }

        static bool FreeFile(const std::string& folder, const std::string& name, const EarlierRun& earlier)
        {
            std::error_code error;
            return !fs::exists(fs::symlink_status(PathFromUtf8(JoinPath(folder, name)), error)) || earlier.Holds(name);
        }

        // Missing, empty, or holding an earlier run.
        static bool FreeFolder(const std::string& path)
        {
            std::error_code error;
            fs::file_status status = fs::symlink_status(PathFromUtf8(path), error);
            if (!fs::exists(status)) {
                return true;
            }
            if (status.type() != fs::file_type::directory) {
                return false;
            }
            EarlierRun earlier = FindEarlierRun(PlatformFiles(), path);
            return earlier.Any() || earlier.recordInTheWay != FileError::None
                || fs::is_empty(PathFromUtf8(path), error);
        }

        bool mbox_;
        bool index_;
        std::set<std::string> given_;
        std::map<std::string, EarlierRun> earlier_;
    };

} // namespace

MailboxList ListMailboxes(const CliOptions& options)
{
    MailboxList list;
    std::vector<Found> found;
    bool anyFolder = false;
    for (const std::string& input : options.mailboxes) {
        std::error_code error;
        if (!fs::is_directory(PathFromUtf8(input), error)) {
            found.push_back({ input, {} });
            continue;
        }
        anyFolder = true;
        std::vector<Found> inside = FolderMailboxes(input, options.recursive, &list);
        if (inside.empty()) {
            list.emptyFolders.push_back(input);
        }
        found.insert(found.end(), inside.begin(), inside.end());
    }
    bool mbox = options.format == OutputFormat::Mbox;
    bool subFolders = anyFolder || found.size() > 1;
    StemChooser stems(mbox, options.index);
    // Folders are joined with '/', the separator of the message paths, on every platform.
    for (const Found& mailbox : found) {
        std::string folder = options.outputFolder;
        if (!mailbox.relativeFolder.empty() && mailbox.relativeFolder != ".") {
            std::u8string relative = mailbox.relativeFolder.generic_u8string();
            folder = JoinPath(folder, std::string(relative.begin(), relative.end()));
        }
        std::string stem = mbox || subFolders ? stems.Choose(folder, Stem(mailbox.path)) : Stem(mailbox.path);
        if (!mbox && subFolders) {
            folder = JoinPath(folder, stem);
        }
        list.targets.push_back({ mailbox.path, folder, stem });
    }
    return list;
}

} // namespace vantrel
