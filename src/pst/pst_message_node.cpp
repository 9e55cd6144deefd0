#include "pst/folder_columns.h"
#include "pst/message_properties.h"
#include "pst/pst_tags.h"
#include "pst/pst_writer.h"

namespace vantrel::pst {

namespace {

    SubnodeEntry WriteTable(NdbWriter& ndb, uint32_t nid, TableContext& table)
    {
        WrittenNode node;
        table.Write(ndb, node);
        return { nid, node.bidData, ndb.WriteSubnodes(node.subnodes) };
    }

    void WriteAttachments(NdbWriter& ndb, const PstMessage& message, WrittenNode& messageNode)
    {
        TableContext table(AttachmentColumns());
        for (size_t i = 0; i < message.attachments.size(); ++i) {
            const uint32_t nid = MakeNid(static_cast<uint32_t>(i + 1), kNidTypeAttachment);
            const PropertyList properties = AttachmentProperties(message.attachments[i]);
            WrittenNode node;
            WritePropertyContext(ndb, properties, node);
            messageNode.subnodes.push_back({ nid, node.bidData, ndb.WriteSubnodes(node.subnodes) });
            table.AddRow(nid, properties);
        }
        messageNode.subnodes.push_back(WriteTable(ndb, kNidAttachmentTable, table));
    }

} // namespace

bool PstWriter::AddMessage(size_t folderIndex, const PstMessage& message)
{
    Folder& folder = folders_.at(folderIndex);
    const uint32_t nid = MakeNid(nextMessageIndex_++, kNidTypeMessage);
    const PropertyList properties = MessageProperties(message);
    WrittenNode node;
    WritePropertyContext(ndb_, properties, node);
    TableContext recipients(RecipientColumns());
    for (size_t i = 0; i < message.recipients.size(); ++i)
        recipients.AddRow(static_cast<uint32_t>(i), RecipientProperties(message.recipients[i]));
    node.subnodes.push_back(WriteTable(ndb_, kNidRecipientTable, recipients));
    if (!message.attachments.empty())
        WriteAttachments(ndb_, message, node);
    ndb_.AddNode(nid, node.bidData, ndb_.WriteSubnodes(node.subnodes), folder.nid);
    folder.contents->AddRow(nid, properties);
    if (!message.read)
        ++folder.unread;
    return !ndb_.Failed();
}

} // namespace vantrel::pst
