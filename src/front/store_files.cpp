/*
 * Walks a folder, and on request the folders below it, breadth first, and sorts the plain files it
 * meets into mailboxes and store files. ListStore does the walk and the ordering. StoreMailboxes
 * is its flat form, which runs it without recursion and cuts each path down to a name.
 */
#include "front/store_files.h"

#include <algorithm>

namespace vantrel {
namespace {

    std::string Lower(std::string text)
    {
        // Folds ASCII letters only, so the bytes of a UTF-8 name pass unchanged and the locale has
        // no say.
        std::transform(text.begin(), text.end(), text.begin(),
            [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
        return text;
    }

    bool IsMailboxName(const std::string& name)
    {
        // The length test comes first: it keeps the subtraction from wrapping on short names, and
        // a bare ".dbx" is no mailbox.
        return name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".dbx" && !IsStoreFile(name);
    }

} // namespace

bool IsStoreFile(const std::string& name)
{
    std::string lower = Lower(name);
    return lower == "folders.dbx" || lower == "offline.dbx" || lower == "pop3uidl.dbx" || lower == "cleanup.log";
}

bool StoreMailboxes(FileApi& files, const std::string& folder, std::vector<std::string>* names, FileError* error)
{
    StoreListing listing;
    if (!ListStore(files, folder, false, &listing, error)) {
        return false;
    }
    // Cleared only after the listing succeeded, so a failure leaves the caller's names as they
    // were.
    names->clear();
    for (const StoreMailbox& mailbox : listing.mailboxes) {
        names->push_back(mailbox.path.substr(mailbox.path.find_last_of("/\\") + 1));
    }
    return true;
}

bool ListStore(FileApi& files, const std::string& folder, bool recursive, StoreListing* listing, FileError* error)
{
    std::vector<std::string> places = { std::string() };
    // The list grows while it is walked, so it is read by index: push_back may move the elements.
    for (size_t next = 0; next < places.size(); ++next) {
        std::string here = places[next].empty() ? folder : JoinPath(folder, places[next]);
        std::vector<std::string> names;
        if (!files.ListFolder(here, &names, next == 0 ? error : nullptr)) {
            if (next == 0) {
                return false;
            }
            continue;
        }
        for (const std::string& name : names) {
            std::string place = places[next].empty() ? name : places[next] + "/" + name;
            EntryKind kind = files.Inspect(JoinPath(here, name)).kind;
            if (kind == EntryKind::Folder && recursive) {
                places.push_back(place);
            } else if (kind == EntryKind::File && IsStoreFile(name)) {
                listing->skipped.push_back(JoinPath(folder, place));
            } else if (kind == EntryKind::File && IsMailboxName(name)) {
                listing->mailboxes.push_back({ JoinPath(folder, place), places[next] });
            }
        }
    }
    auto folded = [](const std::string& a, const std::string& b) {
        std::string la = Lower(a);
        std::string lb = Lower(b);
        // Names that differ only in case fall back to a byte comparison, which keeps their order
        // the same whatever order the folder gave.
        return la != lb ? la < lb : a < b;
    };
    std::sort(listing->mailboxes.begin(), listing->mailboxes.end(),
        [&folded](const StoreMailbox& a, const StoreMailbox& b) { return folded(a.path, b.path); });
    std::sort(listing->skipped.begin(), listing->skipped.end(), folded);
    return true;
}

} // namespace vantrel
