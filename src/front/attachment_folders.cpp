/*
 * Decides whether a folder of attachments may go, and removes it. RemoveAttachmentFolder first
 * checks the recorded name, then what stands under it, then its whole content, and only after that
 * deletes the first file, so a folder that fails a check is still complete. The record is not
 * taken at its word: its names must be plain ones, and the files are inspected on disk.
 */
#include "front/attachment_folders.h"

#include <algorithm>

namespace vantrel {
namespace {

    bool IsPlainName(const std::string& name)
    {
        return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos
            && name != "." && name != "..";
    }

    // True when every name in `path` is a writable file that the record lists.
    bool HoldsOnlyListed(
        FileApi& files, const std::string& path, const SavedAttachments& saved, const std::string& mailbox)
    {
        std::vector<std::string> names;
        // A folder that cannot be listed counts as holding something foreign. An empty one passes
        // the test below and is removed.
        if (!files.ListFolder(path, &names, nullptr)) {
            return false;
        }
        return std::ranges::all_of(names, [&](const std::string& name) {
            std::string file = JoinPath(path, name);
            Entry entry = files.Inspect(file);
            return std::ranges::find(saved.files, name) != saved.files.end() && entry.kind == EntryKind::File
                && entry.writable && !files.SameFile(file, mailbox);
        });
    }

} // namespace

bool IsAttachmentFolderName(const std::string& name)
{
    constexpr std::string_view suffix = ".attachments";
    std::string_view rest = name;
    if (rest.ends_with(')')) {
        size_t open = rest.rfind(" (");
        // The 3 takes off " (" and ")": in "a.attachments (12)" the size is 18 and `open` is 13,
        // which leaves 2 digits from position 15.
        std::string_view digits = open == std::string_view::npos ? "" : rest.substr(open + 2, rest.size() - open - 3);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        rest = rest.substr(0, open);
    }
    return IsPlainName(name) && rest.size() > suffix.size() && rest.ends_with(suffix);
}

FolderRemoval RemoveAttachmentFolder(
    FileApi& files, const std::string& folder, const SavedAttachments& saved, const std::string& mailbox)
{
    std::string path = JoinPath(folder, saved.folder);
    if (!IsAttachmentFolderName(saved.folder)) {
        return FolderRemoval::Kept;
    }
    EntryKind kind = files.Inspect(path).kind;
    if (kind != EntryKind::Folder) {
        return kind == EntryKind::Missing ? FolderRemoval::Removed : FolderRemoval::Kept;
    }
    if (!HoldsOnlyListed(files, path, saved, mailbox)) {
        return FolderRemoval::Kept;
    }
    for (const std::string& name : saved.files) {
        // Listed files that are gone already are passed over, so a removal that broke off can be
        // taken up again.
        if (IsPlainName(name) && files.Inspect(JoinPath(path, name)).kind == EntryKind::File
            && !files.Remove(JoinPath(path, name))) {
            return FolderRemoval::Failed;
        }
    }
    return files.RemoveFolder(path) ? FolderRemoval::Removed : FolderRemoval::Failed;
}

} // namespace vantrel
