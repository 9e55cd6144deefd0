/*
 * Assembles the PST file: folders are collected in memory, messages go out as they arrive, and
 * Finish writes what depends on the final counts. A folder's contents table gathers one row per
 * message and is written once, after the last of them. Nodes share one path: the data is written
 * to blocks first, then the node is registered with the resulting block identifiers and its
 * parent. Folders must be added before their messages, and Finish comes last.
 */
#include "pst/pst_writer.h"

#include <algorithm>

#include "pst/folder_columns.h"
#include "pst/pst_checksum.h"
#include "pst/pst_tags.h"

namespace vantrel::pst {

PstWriter::PstWriter(IPstOutput& output, std::string storeName, std::array<uint8_t, 16> storeId)
    : ndb_(output)
    , storeName_(std::move(storeName))
    , storeId_(storeId)
{
}

// Writes nothing yet. The first folder gets index 0x405 and so node 0x80A2; the returned number is
// its place in `folders_`, which stays valid because folders are only appended. Equal names make
// separate folders.
size_t PstWriter::AddFolder(std::string_view name)
{
    Folder folder { MakeNid(nextFolderIndex_++, kNidTypeNormalFolder), std::string(name),
        std::make_unique<TableContext>(ContentsColumns()) };
    folders_.push_back(std::move(folder));
    return folders_.size() - 1;
}

// An entry identifier of this store: four flag bytes, the store's identifier, the node.
Bytes PstWriter::EntryId(uint32_t nid) const
{
    // Bytes 0 to 3 stay zero, 4 to 19 hold the store's identifier and 20 to 23 the node,
    // little-endian.
    Bytes id(24, 0);
    std::copy(storeId_.begin(), storeId_.end(), id.begin() + 4);
    Put32(&id[20], nid);
    return id;
}

void PstWriter::AddNode(uint32_t nid, const PropertyList& properties, uint32_t parent)
{
    WrittenNode node;
    // Must come first: it fills in `node`, whose block identifier and subnodes the next call hands
    // on.
    WritePropertyContext(ndb_, properties, node);
    ndb_.AddNode(nid, node.bidData, ndb_.WriteSubnodes(node.subnodes), parent);
}

namespace {

    void AddTable(NdbWriter& ndb, uint32_t nid, TableContext& table, uint32_t parent)
    {
        WrittenNode node;
        table.Write(ndb, node);
        ndb.AddNode(nid, node.bidData, ndb.WriteSubnodes(node.subnodes), parent);
    }

} // namespace

void PstWriter::WriteMessageStore()
{
    const PropertyList properties { BinaryProperty(kTagRecordKey, storeId_),
        StringProperty(kTagDisplayName, storeName_),
        BinaryProperty(kTagIpmSubtreeEntryId, EntryId(kNidTopOfPersonalFolders)),
        BinaryProperty(kTagIpmWastebasketEntryId, EntryId(kNidDeletedItems)),
        BinaryProperty(kTagFinderEntryId, EntryId(kNidSearchRoot)), Int32Property(kTagValidFolderMask, 0x89),
        Int32Property(kTagPstPassword, 0) };
    AddNode(kNidMessageStore, properties, 0);
}

// One named property, PS_PUBLIC_STRINGS "Keywords" (the categories), at 0x8000.
void PstWriter::WriteNameToIdMap()
{
    constexpr uint32_t kBuckets = 251;
    // The low bit says that the property is named by a string, and the 2 above it stands for
    // PS_PUBLIC_STRINGS, which therefore needs no entry in the GUID stream. The result is 5.
    constexpr uint16_t kPublicStringsName = (2 << 1) | 1;
    const Bytes name = Utf16("Keywords");
    // PS_INTERNET_HEADERS: readers want the stream of identifiers to hold one at least.
    const Bytes guids { 0x86, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x46 };
    Bytes strings, entries, bucket;
    // The length is in bytes, not characters: 16 for "Keywords".
    Append32(strings, static_cast<uint32_t>(name.size()));
    AppendBytes(strings, name);
    // An entry is eight bytes: the name's offset in the string stream, the GUID and kind word, and
    // the property's index. Index 0 stands for 0x8000, the identifier in kTagKeywords.
    Append32(entries, 0);
    Append16(entries, kPublicStringsName);
    Append16(entries, 0);
    const uint32_t hash = PstCrc(name);
    // The bucket repeats the entry with the name's CRC in place of its offset.
    Append32(bucket, hash);
    Append16(bucket, kPublicStringsName);
    Append16(bucket, 0);
    // The remainder is 0 to 250, so the bucket's identifier falls between 0x1000 and 0x10FA. The
    // bucket count written below must be the same divisor, or a reader would look in another
    // bucket.
    const uint32_t bucketTag = ((0x1000 + (hash ^ kPublicStringsName) % kBuckets) << 16) | kTypeBinary;
    const PropertyList properties { Int32Property(kTagNameidBucketCount, kBuckets),
        BinaryProperty(kTagNameidStreamGuid, guids), BinaryProperty(kTagNameidStreamEntry, entries),
        BinaryProperty(kTagNameidStreamString, strings), BinaryProperty(bucketTag, bucket) };
    AddNode(kNidNameToIdMap, properties, 0);
}

void PstWriter::WriteTemplates()
{
    AddNode(kNidNormalFolderTemplate, {}, 0);
    AddNode(kNidSearchFolderTemplate, {}, 0);
    // No rows are added to these tables; they carry the column layout alone.
    TableContext hierarchy(HierarchyColumns()), contents(ContentsColumns()), assoc(AssocContentsColumns()),
        search(ContentsColumns()), attachments(AttachmentColumns()), recipients(RecipientColumns());
    AddTable(ndb_, kNidHierarchyTableTemplate, hierarchy, 0);
    AddTable(ndb_, kNidContentsTableTemplate, contents, 0);
    AddTable(ndb_, kNidAssocContentsTableTemplate, assoc, 0);
    AddTable(ndb_, kNidSearchContentsTableTemplate, search, 0);
    AddTable(ndb_, kNidAttachmentTable, attachments, 0);
    AddTable(ndb_, kNidRecipientTable, recipients, 0);
}

// A folder's four nodes: its properties and its hierarchy, contents and associated tables.
void PstWriter::WriteFolder(
    uint32_t nid, uint32_t parent, const PropertyList& properties, TableContext& hierarchy, TableContext& contents)
{
    AddNode(nid, properties, parent);
    TableContext assoc(AssocContentsColumns());
    // The tables are tied to the folder by its index, not by a parent: folder 0x8022 has its
    // hierarchy table at 0x802D.
    AddTable(ndb_, MakeNid(NidIndex(nid), kNidTypeHierarchyTable), hierarchy, 0);
    AddTable(ndb_, MakeNid(NidIndex(nid), kNidTypeContentsTable), contents, 0);
    AddTable(ndb_, MakeNid(NidIndex(nid), kNidTypeAssocContentsTable), assoc, 0);
}

void PstWriter::WriteFixedFolders()
{
    const PropertyList top = FolderProperties("Top of Personal Folders", 0, 0, true, false);
    const PropertyList searchRoot = FolderProperties("Search Root", 0, 0, false, false);
    const PropertyList spam = FolderProperties("SPAM Search Folder 2", 0, 0, false, false);
    const PropertyList deleted = FolderProperties("Deleted Items", 0, 0, false, true);
    TableContext rootHierarchy(HierarchyColumns()), topHierarchy(HierarchyColumns());
    // The row in the parent's table and the folder's own node are made from the same property
    // list, so the two agree.
    rootHierarchy.AddRow(kNidTopOfPersonalFolders, top);
    rootHierarchy.AddRow(kNidSearchRoot, searchRoot);
    rootHierarchy.AddRow(kNidSpamSearchFolder, spam);
    topHierarchy.AddRow(kNidDeletedItems, deleted);
    // Reads the row counts from the contents tables, so this has to run before WriteUserFolders
    // releases them.
    for (const Folder& folder : folders_)
        topHierarchy.AddRow(folder.nid,
            FolderProperties(
                folder.name, static_cast<uint32_t>(folder.contents->RowCount()), folder.unread, false, true));
    TableContext rootContents(ContentsColumns()), topContents(ContentsColumns());
    // The root folder is its own parent.
    WriteFolder(kNidRootFolder, kNidRootFolder, FolderProperties("", 3, 0, true, false), rootHierarchy, rootContents);
    WriteFolder(kNidTopOfPersonalFolders, kNidRootFolder, top, topHierarchy, topContents);
    for (const auto& [nid, properties] : { std::pair { kNidSearchRoot, searchRoot }, { kNidSpamSearchFolder, spam } }) {
        TableContext hierarchy(HierarchyColumns()), contents(ContentsColumns());
        WriteFolder(nid, kNidRootFolder, properties, hierarchy, contents);
    }
    TableContext hierarchy(HierarchyColumns()), contents(ContentsColumns());
    WriteFolder(kNidDeletedItems, kNidTopOfPersonalFolders, deleted, hierarchy, contents);
}

void PstWriter::WriteUserFolders()
{
    for (Folder& folder : folders_) {
        const auto count = static_cast<uint32_t>(folder.contents->RowCount());
        TableContext hierarchy(HierarchyColumns());
        // The arguments repeat those of the row in WriteFixedFolders; change both together, or the
        // folder and its parent's table would disagree.
        WriteFolder(folder.nid, kNidTopOfPersonalFolders,
            FolderProperties(folder.name, count, folder.unread, false, true), hierarchy, *folder.contents);
        // Frees each table once it is written, so memory falls folder by folder. Nothing may use
        // `contents` afterwards.
        folder.contents.reset();
    }
}

// The search queues and lists, empty: nothing waits to be indexed.
void PstWriter::WriteQueues()
{
    for (uint32_t nid : { kNidSearchManagementQueue, kNidSearchActivityList, kNidSearchDomainObject,
             kNidSearchGathererQueue, kNidSearchGathererDescriptor, kNidSearchGathererFolderQueue })
        ndb_.AddNode(nid, ndb_.WriteBlock({}), 0, 0);
}

// Call it once, after the last AddMessage. The steps before the last report nothing themselves, so
// the result comes from the node writer alone.
bool PstWriter::Finish()
{
    WriteMessageStore();
    WriteNameToIdMap();
    WriteTemplates();
    WriteFixedFolders();
    WriteUserFolders();
    WriteQueues();
    return ndb_.Finish();
}

} // namespace vantrel::pst
