/*
 * Holds the fixed column lists for the kinds of table, in the form TableContext takes, and builds
 * the property list of a folder. TableContext leaves out a value whose tag is not in its list, so
 * a property shows in a table only when its tag stands here. The order within a list matters
 * little: cells are placed by size and described sorted by tag, so it only settles the places of
 * cells of equal size.
 */
#include "pst/folder_columns.h"

#include "pst/pst_tags.h"

namespace vantrel::pst {

std::vector<uint32_t> HierarchyColumns()
{
    return { kTagReplItemId, kTagReplChangeNumber, kTagReplVersionHistory, kTagReplFlags, kTagDisplayName,
        kTagContentCount, kTagContentUnreadCount, kTagSubfolders, kTagContainerClass, kTagPstHiddenCount,
        kTagPstHiddenUnread };
}

std::vector<uint32_t> ContentsColumns()
{
    return { kTagImportance, kTagClientSubmitTime, kTagSentRepresentingName, kTagMessageToMe, kTagMessageCcMe,
        kTagConversationTopic, kTagConversationIndex, kTagDisplayCc, kTagDisplayTo, kTagMessageDeliveryTime,
        kTagMessageFlags, kTagMessageSize, kTagMessageStatus, kTagReplItemId, kTagReplChangeNumber,
        kTagReplVersionHistory, kTagReplFlags, kTagLastModificationTime, kTagMessageClass, kTagSubject,
        kTagSensitivity };
}

std::vector<uint32_t> AssocContentsColumns()
{
    return { kTagMessageClass, kTagMessageFlags, kTagMessageStatus, kTagDisplayName, kTagReplItemId,
        kTagReplChangeNumber, kTagReplVersionHistory, kTagReplFlags };
}

std::vector<uint32_t> RecipientColumns()
{
    return { kTagRecipientType, kTagResponsibility, kTagRecordKey, kTagObjectType, kTagEntryId, kTagDisplayName,
        kTagAddressType, kTagEmailAddress, kTagSearchKey, kTagDisplayType, kTagSmtpAddress, kTagSendRichInfo };
}

std::vector<uint32_t> AttachmentColumns()
{
    return { kTagAttachSize, kTagAttachFilename, kTagAttachMethod, kTagRenderingPosition };
}

// Each tag set here is also in HierarchyColumns, so a row made from this list loses nothing.
// Without `mail` the container class is absent, not empty.
PropertyList FolderProperties(std::string_view name, uint32_t count, uint32_t unread, bool subfolders, bool mail)
{
    PropertyList properties { StringProperty(kTagDisplayName, name), Int32Property(kTagContentCount, count),
        Int32Property(kTagContentUnreadCount, unread), BoolProperty(kTagSubfolders, subfolders) };
    if (mail)
        properties.push_back(StringProperty(kTagContainerClass, "IPF.Note"));
    return properties;
}

} // namespace vantrel::pst
