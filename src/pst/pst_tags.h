/*
 * Names the property tags and node identifiers that the writer uses, and packs and unpacks the
 * identifiers. A tag carries its value's type in the low 16 bits, which must agree with the
 * builder that makes the value. A node identifier carries a type in its low five bits and an index
 * above them, so nodes that belong together can share an index and differ in type. The values are
 * part of the file format: changing one changes what a reader finds.
 */
#pragma once

#include <cstdint>

namespace vantrel::pst {

// Property tags (identifier << 16 | type) that the file holds.
inline constexpr uint32_t kTagImportance = 0x00170003;
// The low half 0x001F marks UTF-16LE text; the identifier is 0x001A.
inline constexpr uint32_t kTagMessageClass = 0x001A001F;
inline constexpr uint32_t kTagPriority = 0x00260003;
inline constexpr uint32_t kTagSensitivity = 0x00360003;
inline constexpr uint32_t kTagSubject = 0x0037001F;
// Type 0x0040 is a FILETIME, which TimeProperty makes from Unix seconds.
inline constexpr uint32_t kTagClientSubmitTime = 0x00390040;
inline constexpr uint32_t kTagSubjectPrefix = 0x003D001F;
inline constexpr uint32_t kTagSentRepresentingName = 0x0042001F;
// Type 0x000B is a boolean, stored as a single byte.
inline constexpr uint32_t kTagMessageToMe = 0x0057000B;
inline constexpr uint32_t kTagMessageCcMe = 0x0058000B;
inline constexpr uint32_t kTagSentRepresentingAddressType = 0x0064001F;
inline constexpr uint32_t kTagSentRepresentingEmailAddress = 0x0065001F;
inline constexpr uint32_t kTagConversationTopic = 0x0070001F;
inline constexpr uint32_t kTagConversationIndex = 0x00710102;
inline constexpr uint32_t kTagTransportMessageHeaders = 0x007D001F;
inline constexpr uint32_t kTagRecipientType = 0x0C150003;
inline constexpr uint32_t kTagSenderName = 0x0C1A001F;
inline constexpr uint32_t kTagSenderAddressType = 0x0C1E001F;
inline constexpr uint32_t kTagSenderEmailAddress = 0x0C1F001F;
inline constexpr uint32_t kTagDisplayBcc = 0x0E02001F;
inline constexpr uint32_t kTagDisplayCc = 0x0E03001F;
inline constexpr uint32_t kTagDisplayTo = 0x0E04001F;
inline constexpr uint32_t kTagMessageDeliveryTime = 0x0E060040;
inline constexpr uint32_t kTagMessageFlags = 0x0E070003;
inline constexpr uint32_t kTagMessageSize = 0x0E080003;
inline constexpr uint32_t kTagResponsibility = 0x0E0F000B;
inline constexpr uint32_t kTagMessageStatus = 0x0E170003;
inline constexpr uint32_t kTagNormalizedSubject = 0x0E1D001F;
inline constexpr uint32_t kTagAttachSize = 0x0E200003;
inline constexpr uint32_t kTagReplItemId = 0x0E300003;
// Type 0x0014 takes eight bytes, as Int64Property writes them.
inline constexpr uint32_t kTagReplChangeNumber = 0x0E330014;
inline constexpr uint32_t kTagReplVersionHistory = 0x0E340102;
inline constexpr uint32_t kTagReplFlags = 0x0E380003;
// In the message store this holds the same 16 bytes that EntryId puts into entry identifiers.
inline constexpr uint32_t kTagRecordKey = 0x0FF90102;
inline constexpr uint32_t kTagObjectType = 0x0FFE0003;
inline constexpr uint32_t kTagEntryId = 0x0FFF0102;
inline constexpr uint32_t kTagBody = 0x1000001F;
inline constexpr uint32_t kTagHtml = 0x10130102;
inline constexpr uint32_t kTagInternetMessageId = 0x1035001F;
inline constexpr uint32_t kTagDisplayName = 0x3001001F;
inline constexpr uint32_t kTagAddressType = 0x3002001F;
inline constexpr uint32_t kTagEmailAddress = 0x3003001F;
inline constexpr uint32_t kTagCreationTime = 0x30070040;
inline constexpr uint32_t kTagLastModificationTime = 0x30080040;
inline constexpr uint32_t kTagSearchKey = 0x300B0102;
inline constexpr uint32_t kTagValidFolderMask = 0x35DF0003;
// This and the next two hold 24-byte entry identifiers made by PstWriter::EntryId, not bare node
// identifiers.
inline constexpr uint32_t kTagIpmSubtreeEntryId = 0x35E00102;
inline constexpr uint32_t kTagIpmWastebasketEntryId = 0x35E30102;
inline constexpr uint32_t kTagFinderEntryId = 0x35E70102;
inline constexpr uint32_t kTagContentCount = 0x36020003;
inline constexpr uint32_t kTagContentUnreadCount = 0x36030003;
inline constexpr uint32_t kTagSubfolders = 0x360A000B;
inline constexpr uint32_t kTagContainerClass = 0x3613001F;
inline constexpr uint32_t kTagAttachDataBinary = 0x37010102;
// Shares identifier 0x3701 with the binary form above and differs in type alone, so code that
// compares identifiers without types cannot tell them apart.
inline constexpr uint32_t kTagAttachDataObject = 0x3701000D;
inline constexpr uint32_t kTagAttachFilename = 0x3704001F;
inline constexpr uint32_t kTagAttachMethod = 0x37050003;
inline constexpr uint32_t kTagAttachLongFilename = 0x3707001F;
inline constexpr uint32_t kTagRenderingPosition = 0x370B0003;
inline constexpr uint32_t kTagAttachMimeTag = 0x370E001F;
inline constexpr uint32_t kTagAttachContentId = 0x3712001F;
inline constexpr uint32_t kTagAttachFlags = 0x37140003;
inline constexpr uint32_t kTagDisplayType = 0x39000003;
inline constexpr uint32_t kTagSmtpAddress = 0x39FE001F;
inline constexpr uint32_t kTagSendRichInfo = 0x3A40000B;
inline constexpr uint32_t kTagInternetCodepage = 0x3FDE0003;
inline constexpr uint32_t kTagMessageCodepage = 0x3FFD0003;
inline constexpr uint32_t kTagPstHiddenCount = 0x66350003;
inline constexpr uint32_t kTagPstHiddenUnread = 0x66360003;
// The message store writes this as 0.
inline constexpr uint32_t kTagPstPassword = 0x67FF0003;
inline constexpr uint32_t kTagAttachmentHidden = 0x7FFE000B;
// The categories: PS_PUBLIC_STRINGS "Keywords", the one named property the map holds.
inline constexpr uint32_t kTagKeywords = 0x8000101F;
// These four low identifiers belong to the name-to-id map's node. Beside them WriteNameToIdMap
// puts a hash bucket whose identifier starts from 0x1000; the overlap with kTagBody does no harm,
// as tags are looked up within one node.
inline constexpr uint32_t kTagNameidBucketCount = 0x00010003;
inline constexpr uint32_t kTagNameidStreamGuid = 0x00020102;
inline constexpr uint32_t kTagNameidStreamEntry = 0x00030102;
inline constexpr uint32_t kTagNameidStreamString = 0x00040102;

// Node identifiers of the nodes every file has.
inline constexpr uint32_t kNidMessageStore = 0x21;
// Index 3 with type 1: (3 << 5) | 1 = 0x61.
inline constexpr uint32_t kNidNameToIdMap = 0x61;
inline constexpr uint32_t kNidNormalFolderTemplate = 0xA1;
inline constexpr uint32_t kNidSearchFolderTemplate = 0xC1;
// Index 9 with the normal folder type, so its three tables are 0x12D, 0x12E and 0x12F.
inline constexpr uint32_t kNidRootFolder = 0x122;
inline constexpr uint32_t kNidSearchManagementQueue = 0x1E1;
inline constexpr uint32_t kNidSearchActivityList = 0x201;
inline constexpr uint32_t kNidSearchDomainObject = 0x261;
inline constexpr uint32_t kNidSearchGathererQueue = 0x281;
inline constexpr uint32_t kNidSearchGathererDescriptor = 0x2A1;
inline constexpr uint32_t kNidSearchGathererFolderQueue = 0x321;
// The four table templates from here share index 0x30 and differ in the low five bits, 0x0D to
// 0x10.
inline constexpr uint32_t kNidHierarchyTableTemplate = 0x60D;
inline constexpr uint32_t kNidContentsTableTemplate = 0x60E;
inline constexpr uint32_t kNidAssocContentsTableTemplate = 0x60F;
inline constexpr uint32_t kNidSearchContentsTableTemplate = 0x610;
// This and the recipient table's identifier serve twice: for a template node of the file, and for
// a subnode inside a message. The two do not clash, because subnodes are listed under their own
// node.
inline constexpr uint32_t kNidAttachmentTable = 0x671;
inline constexpr uint32_t kNidRecipientTable = 0x692;
// The fixed folders from here take indexes 0x401 to 0x404. PstWriter numbers its own folders from
// 0x405, so a further fixed folder would need that start moved.
inline constexpr uint32_t kNidTopOfPersonalFolders = 0x8022;
inline constexpr uint32_t kNidSearchRoot = 0x8042;
inline constexpr uint32_t kNidDeletedItems = 0x8062;
inline constexpr uint32_t kNidSpamSearchFolder = 0x8082;

// A type must stay below 0x20 to fit the five bits.
inline constexpr uint32_t kNidTypeNormalFolder = 0x02;
inline constexpr uint32_t kNidTypeMessage = 0x04;
inline constexpr uint32_t kNidTypeAttachment = 0x05;
inline constexpr uint32_t kNidTypeHierarchyTable = 0x0D;
inline constexpr uint32_t kNidTypeContentsTable = 0x0E;
inline constexpr uint32_t kNidTypeAssocContentsTable = 0x0F;

inline constexpr uint32_t MakeNid(uint32_t index, uint32_t type)
{
    // Index 0x401 with type 2 gives 0x8022. An index of 2^27 or more would lose its upper bits.
    return (index << 5) | type;
}
inline constexpr uint32_t NidIndex(uint32_t nid)
{
    // Drops the type, so a folder's index can be combined with the type of one of its tables.
    return nid >> 5;
}

} // namespace vantrel::pst
