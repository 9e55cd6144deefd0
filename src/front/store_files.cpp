#include "front/store_files.h"

#include <algorithm>

namespace vantrel {
namespace {

    std::string Lower(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(),
            [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
        return text;
    }

    bool IsMailboxName(const std::string& name)
    {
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
    std::vector<std::string> all;
    if (!files.ListFolder(folder, &all, error)) {
        return false;
    }
    names->clear();
    for (std::string& name : all) {
        if (IsMailboxName(name) && files.Inspect(JoinPath(folder, name)).kind == EntryKind::File) {
            names->push_back(std::move(name));
        }
    }
    std::sort(names->begin(), names->end(), [](const std::string& a, const std::string& b) {
        std::string la = Lower(a);
        std::string lb = Lower(b);
        return la != lb ? la < lb : a < b;
    });
    return true;
}

} // namespace vantrel
