#include "cli/mailbox_list.h"

#include "cli/console.h"
#include "engine/file_api.h"
#include "front/store_files.h"
#include "mail/file_names.h"
#include "mail/unique_names.h"
#include "output/output_folder.h"

#include <algorithm>
#include <map>
#include <set>

namespace vantrel {
namespace {

    struct Found {
        std::string path;
        std::string place; // its folder below the folder given as input
    };

    std::vector<Found> FolderMailboxes(const std::string& folder, bool recursive, MailboxList* list)
    {
        StoreListing listing;
        ListStore(PlatformFiles(), folder, recursive, &listing, nullptr);
        list->skipped.insert(list->skipped.end(), listing.skipped.begin(), listing.skipped.end());
        std::vector<Found> found;
        for (StoreMailbox& mailbox : listing.mailboxes) {
            found.push_back({ std::move(mailbox.path), std::move(mailbox.place) });
        }
        return found;
    }

    // "Inbox" of ".../Inbox.dbx"; a name that only begins with a dot keeps it.
    std::string FileStem(const std::string& path)
    {
        std::string name = path.substr(path.find_last_of("/\\") + 1);
        size_t dot = name.rfind('.');
        return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    }

    // The mailbox's name made as safe as a message file's: it names a folder or an mbox.
    std::string Stem(const std::string& path)
    {
        std::string stem = SafeNameText(FileStem(path), kMaxNameBytes);
        return stem.empty() ? "mailbox" : stem;
    }

    // Hands out the stems of one call: the first of `stem`, `stem_2`, `stem_3`, ... that no
    // earlier mailbox of the call took in the same folder (case folded, as some file systems
    // compare) and that nothing of the user's stands under in that folder. What an earlier
    // run of this program left there stays usable: the rule on earlier runs refuses or
    // replaces it.
    class StemChooser {
    public:
        StemChooser(bool mbox, bool index, bool account, bool pst = false)
            : mbox_(mbox)
            , index_(index)
            , account_(account)
            , pst_(pst)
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
            if (account_) {
                return true;
            }
            if (!mbox_ && !pst_) {
                return FreeFolder(JoinPath(folder, stem));
            }
            auto [at, added] = earlier_.try_emplace(folder);
            if (added) {
                at->second = FindEarlierRun(PlatformFiles(), folder);
            }
            if (pst_) {
                return FreeFile(folder, stem + ".pst", at->second);
            }
            return FreeFile(folder, stem + ".mbox", at->second)
                && (!index_ || FreeFile(folder, stem + ".index.csv", at->second));
        }

        static bool FreeFile(const std::string& folder, const std::string& name, const EarlierRun& earlier)
        {
            return PlatformFiles().Inspect(JoinPath(folder, name)).kind == EntryKind::Missing || earlier.Holds(name);
        }

        // Missing, empty, or holding an earlier run.
        static bool FreeFolder(const std::string& path)
        {
            EntryKind kind = PlatformFiles().Inspect(path).kind;
            if (kind != EntryKind::Folder) {
                return kind == EntryKind::Missing;
            }
            EarlierRun earlier = FindEarlierRun(PlatformFiles(), path);
            std::vector<std::string> names;
            return earlier.Any() || earlier.recordInTheWay != FileError::None
                || (PlatformFiles().ListFolder(path, &names, nullptr) && names.empty());
        }

        bool mbox_;
        bool index_;
        bool account_; // the names are a server's folders: nothing on this disk takes them
        bool pst_; // the names are of .pst files
        std::set<std::string> given_;
        std::map<std::string, EarlierRun> earlier_;
    };

    // "Mail" of "Mail/", "/home/me/Mail" of "." there: the name a folder given as input has.
    std::string InputName(const std::string& input)
    {
        std::string path = input;
        while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
            path.pop_back();
        }
        std::string name = path.substr(path.find_last_of("/\\") + 1);
        return name.empty() || name == "." || name == ".." ? AbsolutePath(path) : path;
    }

    // One .pst in the -o folder for every mailbox of the call, named after the one mailbox or
    // folder given (a folder's name as it is, a dot in it kept), or after the -o folder when
    // several are given. The mailboxes keep their place inside a store for their folder names in
    // the file, which the destination makes unique.
    std::vector<MailboxTarget> PstTargets(const std::vector<Found>& found, const CliOptions& options)
    {
        bool named = options.mailboxes.size() == 1;
        const std::string& given = named ? options.mailboxes.front() : options.outputFolder;
        bool file = named && !found.empty() && found.front().path == given;
        std::string name = InputName(given);
        std::string stem
            = SafeNameText(file ? FileStem(name) : name.substr(name.find_last_of("/\\") + 1), kMaxNameBytes);
        std::string pst
            = StemChooser(false, false, false, true).Choose(options.outputFolder, stem.empty() ? "mailbox" : stem);
        std::vector<MailboxTarget> targets;
        for (const Found& mailbox : found) {
            std::string folder
                = mailbox.place.empty() ? options.outputFolder : JoinPath(options.outputFolder, mailbox.place);
            targets.push_back({ mailbox.path, folder, Stem(mailbox.path), pst });
        }
        return targets;
    }

} // namespace

MailboxList ListMailboxes(const CliOptions& options)
{
    MailboxList list;
    std::vector<Found> found;
    bool anyFolder = false;
    for (const std::string& input : options.mailboxes) {
        // A link given by name is taken where it leads, as the user named it.
        EntryKind kind = PlatformFiles().Inspect(input).kind;
        std::vector<std::string> names;
        if (kind != EntryKind::Folder
            && !(kind == EntryKind::Link && PlatformFiles().ListFolder(input, &names, nullptr))) {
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
    bool pst = options.format == OutputFormat::Pst;
    bool sideBySide = mbox || options.format == OutputFormat::Maildir; // each mailbox one file or one Maildir
    bool subFolders = anyFolder || found.size() > 1 || !options.outputGiven;
    StemChooser stems(mbox, options.index, !options.imapUrl.empty());
    if (pst) {
        list.targets = PstTargets(found, options);
        return list;
    }
    // Folders are joined with '/', the separator of the message paths, on every platform.
    for (const Found& mailbox : found) {
        if (!options.imapUrl.empty()) { // an account: the place inside the store, and a name unique in it
            list.targets.push_back({ mailbox.path, mailbox.place, stems.Choose(mailbox.place, Stem(mailbox.path)) });
            continue;
        }
        std::string folder = options.outputFolder;
        if (!mailbox.place.empty()) {
            folder = JoinPath(folder, mailbox.place);
        }
        std::string stem = sideBySide || subFolders ? stems.Choose(folder, Stem(mailbox.path)) : Stem(mailbox.path);
        if (!sideBySide && subFolders) {
            folder = JoinPath(options.outputGiven || folder != "." ? folder : std::string(), stem);
        }
        list.targets.push_back({ mailbox.path, folder, stem });
    }
    return list;
}

} // namespace vantrel
