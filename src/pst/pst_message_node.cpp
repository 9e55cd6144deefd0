/*
 * Writes a message as a node whose data is its properties and whose subnodes are its recipient
 * table, its attachments and their table. An attachment that carries a message goes through
 * WriteMessageContent again, so nesting follows the depth of the mail. Inner parts are written
 * first, because the entry that refers to them needs their block identifiers. AddMessage then
 * registers the finished node and adds its row to the folder's table, which stays in memory until
 * Finish.
 */
#include "pst/folder_columns.h"
#include "pst/message_properties.h"
#include "pst/pst_tags.h"
#include "pst/pst_writer.h"

namespace vantrel::pst {

namespace {

    // The subnode of an attachment that holds its embedded message.
    constexpr uint32_t kNidEmbeddedMessage = MakeNid(1, kNidTypeMessage);

    SubnodeEntry WriteTable(NdbWriter& ndb, uint32_t nid, TableContext& table)
    {
        WrittenNode node;
        table.Write(ndb, node);
        return { nid, node.bidData, ndb.WriteSubnodes(node.subnodes) };
    }

    // Declared ahead because it and WriteAttachment call each other.
    void WriteMessageContent(
        NdbWriter& ndb, const PstMessage& message, const PropertyList& properties, WrittenNode& node);

    SubnodeEntry WriteAttachment(NdbWriter& ndb, uint32_t nid, const PstAttachment& attachment, TableContext& table)
    {
        const PropertyList properties = AttachmentProperties(attachment, kNidEmbeddedMessage);
        WrittenNode node;
        WritePropertyContext(ndb, properties, node);
        if (attachment.embedded) {
            WrittenNode inner;
            WriteMessageContent(ndb, *attachment.embedded, MessageProperties(*attachment.embedded), inner);
            // The same identifier serves at every depth, since each embedded message sits among
            // the subnodes of its own attachment.
            node.subnodes.push_back({ kNidEmbeddedMessage, inner.bidData, ndb.WriteSubnodes(inner.subnodes) });
        }
        table.AddRow(nid, properties);
        return { nid, node.bidData, ndb.WriteSubnodes(node.subnodes) };
    }

    // The message's properties in `node`, its recipients' and attachments' tables and the
    // attachments themselves among its subnodes.
    void WriteMessageContent(
        NdbWriter& ndb, const PstMessage& message, const PropertyList& properties, WrittenNode& node)
    {
        WritePropertyContext(ndb, properties, node);
        TableContext recipients(RecipientColumns());
        for (size_t i = 0; i < message.recipients.size(); ++i)
            recipients.AddRow(static_cast<uint32_t>(i), RecipientProperties(message.recipients[i]));
        // Written even without recipients, unlike the attachment table.
        node.subnodes.push_back(WriteTable(ndb, kNidRecipientTable, recipients));
        if (message.attachments.empty())
            return;
        TableContext table(AttachmentColumns());
        for (size_t i = 0; i < message.attachments.size(); ++i) {
            // Counted from 1, so the first attachment is (1 << 5) | 5 = 0x25.
            const uint32_t nid = MakeNid(static_cast<uint32_t>(i + 1), kNidTypeAttachment);
            node.subnodes.push_back(WriteAttachment(ndb, nid, message.attachments[i], table));
        }
        // Comes after the loop, because WriteAttachment adds the rows.
        node.subnodes.push_back(WriteTable(ndb, kNidAttachmentTable, table));
    }

} // namespace

bool PstWriter::AddMessage(size_t folderIndex, const PstMessage& message)
{
    // An unknown folder number throws std::out_of_range before anything is written. Messages must
    // come before Finish, which releases the folders' tables.
    Folder& folder = folders_.at(folderIndex);
    const uint32_t nid = MakeNid(nextMessageIndex_++, kNidTypeMessage);
    const PropertyList properties = MessageProperties(message);
    WrittenNode node;
    WriteMessageContent(ndb_, message, properties, node);
    ndb_.AddNode(nid, node.bidData, ndb_.WriteSubnodes(node.subnodes), folder.nid);
    folder.contents->AddRow(nid, properties);
    if (!message.read)
        ++folder.unread;
    return !ndb_.Failed();
}

} // namespace vantrel::pst
