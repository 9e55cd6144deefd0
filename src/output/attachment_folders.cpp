/*
 * Decides whether an attachments' folder named in an earlier run's record may be removed, and
 * removes it. RemoveAttachmentFolder first checks the name against the record's messages, then
 * that a folder stands there, then everything inside it, and deletes only after all three checks
 * have passed. A refusal therefore leaves the folder as it was, while a failure during deletion
 * may leave it partly emptied.
 */
#include "output/attachment_folders.h"

#include <algorithm>

namespace vantrel {
namespace {

    bool IsPlainName(const std::string& name)
    {
        return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos
            && name != "." && name != "..";
    }

    // "mail_3.attachments (2)" -> "mail_3.attachments".
    std::string WithoutNumber(const std::string& name)
    {
        // The last " (" is the one cut, and whether digits stand inside is not checked here;
        // IsFolderOf calls IsAttachmentFolderName first for that.
        size_t open = name.ends_with(')') ? name.rfind(" (") : std::string::npos;
        return open == std::string::npos ? name : name.substr(0, open);
    }

    // True when the folder is one that a run gives the attachments of one of `messages`.
    bool IsFolderOf(const std::string& name, const std::set<std::string>& messages)
    {
        return IsAttachmentFolderName(name) && std::ranges::any_of(messages, [&](const std::string& message) {
            return AttachmentFolderName(message) == WithoutNumber(name);
        });
    }

    // True when every name in `path` is a writable file that the record lists, with the identity
    // it keeps for it; else `*why` says what stands in the way.
    bool HoldsOnlyTheRunsFiles(FileApi& files, const std::string& path, const SavedAttachments& saved,
        const std::string& mailbox, KeptReason* why)
    {
        // Names that the record lists but the folder lacks are no obstacle, since the loop goes
        // over what is there; an empty folder passes.
        std::vector<std::string> names;
        *why = KeptReason::HoldsOthers;
        if (!files.ListFolder(path, &names, nullptr)) {
            return false;
        }
        for (const std::string& name : names) {
            std::string file = JoinPath(path, name);
            Entry entry = files.Inspect(file);
            if (std::ranges::find(saved.files, name) == saved.files.end() || entry.kind != EntryKind::File
                || !entry.writable || files.SameFile(file, mailbox)) {
                return false;
            }
            auto recorded = saved.identities.find(name);
            FileIdentity now;
            if (recorded == saved.identities.end()) {
                *why = KeptReason::NoIdentity;
                return false;
            }
            // An identity that cannot be read counts as a different one, and the reason stays
            // HoldsOthers as set at the top.
            if (!files.IdentityAt(file, &now) || !(now == recorded->second)) {
                return false;
            }
        }
        return true;
    }

} // namespace

bool IsAttachmentFolderName(const std::string& name)
{
    constexpr std::string_view suffix = ".attachments";
    std::string_view rest = name;
    if (rest.ends_with(')')) {
        size_t open = rest.rfind(" (");
        // For "a.attachments (2)", `open` is 13 and the size 17, so one character from 15 on is
        // taken: "2". Without " (" the digits are empty and the name is refused before `open` is
        // used to cut `rest`.
        std::string_view digits = open == std::string_view::npos ? "" : rest.substr(open + 2, rest.size() - open - 3);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        rest = rest.substr(0, open);
    }
    // The size must exceed the suffix, so a bare ".attachments" is refused.
    return IsPlainName(name) && rest.size() > suffix.size() && rest.ends_with(suffix);
}

FolderRemoval RemoveAttachmentFolder(FileApi& files, const std::string& folder, const SavedAttachments& saved,
    const std::set<std::string>& messages, const std::string& mailbox, KeptReason* why)
{
    std::string path = JoinPath(folder, saved.folder);
    if (!IsFolderOf(saved.folder, messages)) {
        *why = KeptReason::NotAName;
        return FolderRemoval::Kept;
    }
    EntryKind kind = files.Inspect(path).kind;
    if (kind != EntryKind::Folder) {
        *why = KeptReason::HoldsOthers;
        // A folder already gone counts as Removed, so a removal that is tried again does not
        // stumble over it.
        return kind == EntryKind::Missing ? FolderRemoval::Removed : FolderRemoval::Kept;
    }
    if (!HoldsOnlyTheRunsFiles(files, path, saved, mailbox, why)) {
        return FolderRemoval::Kept;
    }
    for (const auto& [name, identity] : saved.identities) {
        // A recorded name such as "../a.txt" never shows up in the folder's listing, so the check
        // above cannot catch it; skipping it here keeps the removal inside the folder.
        if (!IsPlainName(name)) {
            continue;
        }
        // The identity is compared again at the moment of removal, because the file may have
        // changed since the check. Results other than Failed let the loop go on, and RemoveFolder
        // then decides the outcome.
        Removal removal = files.RemoveIfSame(JoinPath(path, name), identity);
        if (removal == Removal::Failed) {
            return FolderRemoval::Failed;
        }
    }
    return files.RemoveFolder(path) ? FolderRemoval::Removed : FolderRemoval::Failed;
}

} // namespace vantrel
