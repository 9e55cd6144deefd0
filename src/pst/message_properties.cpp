/*
 * Turns a parsed message, its recipients and its attachments into property lists that a property
 * context or a table row can be made from. Each of the three public list builders works alone and
 * writes nothing; the caller stores the result. Optional texts go through AddText, so an empty one
 * gives no property at all. The helpers build the values that need a layout of their own, such as
 * entry identifiers, search keys and the parts of a subject.
 */
#include "pst/message_properties.h"

#include <algorithm>
#include <cctype>

#include "pst/pst_tags.h"

namespace vantrel::pst {

namespace {

    constexpr uint32_t kFlagRead = 0x01, kFlagHasAttachments = 0x10;
    constexpr uint32_t kObjectMailUser = 6, kObjectAttachment = 7;
    constexpr uint32_t kAttachByValue = 1, kAttachEmbeddedMessage = 5, kAttachMhtmlReference = 4;

    std::string DisplayList(const PstMessage& message, RecipientKind kind)
    {
        // A recipient without a name is shown by address. The list stays empty when none is of
        // this kind, and the caller then adds no property.
        std::string list;
        for (const PstRecipient& recipient : message.recipients) {
            if (recipient.kind != kind)
                continue;
            if (!list.empty())
                list += "; ";
            list += recipient.name.empty() ? recipient.address : recipient.name;
        }
        return list;
    }

    // The one-off entry identifier of an address that no address book holds.
    Bytes OneOffEntryId(const PstRecipient& recipient)
    {
        static constexpr uint8_t kOneOffProvider[16]
            = { 0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19, 0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02 };
        // The first 4 bytes stay zero and the provider takes bytes 4 to 19. Cutting to 22 keeps
        // two zero bytes behind it, so that 0x9001 fills bytes 22 and 23. The shown name, the
        // address type and the address follow in UTF-16, each ended by a 16-bit zero.
        Bytes id(24, 0);
        std::copy(std::begin(kOneOffProvider), std::end(kOneOffProvider), id.begin() + 4);
        id.resize(22);
        Append16(id, 0x9001);
        for (std::string_view text : { std::string_view(recipient.name.empty() ? recipient.address : recipient.name),
                 std::string_view("SMTP"), std::string_view(recipient.address) }) {
            AppendBytes(id, Utf16(text));
            Append16(id, 0);
        }
        return id;
    }

    Bytes SearchKey(std::string_view address)
    {
        Bytes key { 'S', 'M', 'T', 'P', ':' };
        for (char c : address)
            key.push_back(static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(c))));
        key.push_back(0);
        return key;
    }

    void AddText(PropertyList& properties, uint32_t tag, std::string_view text)
    {
        if (!text.empty())
            properties.push_back(StringProperty(tag, text));
    }

} // namespace

SubjectParts SplitSubject(std::string_view subject)
{
    size_t characters = 0, at = 0;
    // A prefix is one to three characters before the first colon, without spaces or digits. "Re:
    // Hello" gives "Re: " and "Hello", while "Note: Hello" stays whole because its fourth letter
    // ends the search.
    for (; at < subject.size() && subject[at] != ':'; ++at) {
        const auto c = static_cast<unsigned char>(subject[at]);
        if (c == ' ' || (c >= '0' && c <= '9'))
            return { {}, subject };
        // UTF-8 continuation bytes are not counted, so the limit is three characters and not three
        // bytes.
        if ((c & 0xC0) != 0x80 && ++characters > 3)
            return { {}, subject };
    }
    // Without a colon, or with one at the very start, there is no prefix.
    if (at == subject.size() || characters == 0)
        return { {}, subject };
    std::string prefix(subject.substr(0, at));
    prefix += ": ";
    // Only one prefix is taken off: "Re: Fw: Plan" leaves "Fw: Plan". A subject that ends after
    // the colon leaves an empty rest.
    const size_t rest = subject.find_first_not_of(' ', at + 1);
    return { std::move(prefix), rest == std::string_view::npos ? std::string_view() : subject.substr(rest) };
}

PropertyList MessageProperties(const PstMessage& message)
{
    // Any attachment sets the flag, an inline one too.
    const uint32_t flags = (message.read ? kFlagRead : 0) | (message.attachments.empty() ? 0 : kFlagHasAttachments);
    const SubjectParts subject = SplitSubject(message.subject);
    // These properties are present in each message, even with an empty subject. A size above
    // 0x7FFFFFFF is stored as that value, the largest a signed 32-bit number holds.
    PropertyList properties { StringProperty(kTagMessageClass, "IPM.Note"),
        StringProperty(kTagSubject, message.subject), StringProperty(kTagSubjectPrefix, subject.prefix),
        StringProperty(kTagNormalizedSubject, subject.normalized),
        StringProperty(kTagConversationTopic, subject.normalized), Int32Property(kTagMessageFlags, flags),
        Int32Property(kTagMessageSize, static_cast<uint32_t>(std::min<uint64_t>(message.size, 0x7FFFFFFF))),
        Int32Property(kTagImportance, 1), Int32Property(kTagPriority, 0), Int32Property(kTagSensitivity, 0),
        Int32Property(kTagMessageStatus, 0), Int32Property(kTagInternetCodepage, message.internetCodePage) };
    // A cut message keeps its subject: a category says what happened to it, and Outlook can
    // list, sort and search by it.
    if (message.cut)
        properties.push_back(MultiStringProperty(kTagKeywords, { kIncompleteCategory }));
    AddText(properties, kTagSenderName, message.senderName);
    AddText(properties, kTagSentRepresentingName, message.senderName);
    // Address and address type go in together, so a type never stands without its address.
    if (!message.senderAddress.empty()) {
        properties.push_back(StringProperty(kTagSenderEmailAddress, message.senderAddress));
        properties.push_back(StringProperty(kTagSenderAddressType, "SMTP"));
        properties.push_back(StringProperty(kTagSentRepresentingEmailAddress, message.senderAddress));
        properties.push_back(StringProperty(kTagSentRepresentingAddressType, "SMTP"));
    }
    AddText(properties, kTagDisplayTo, DisplayList(message, RecipientKind::To));
    AddText(properties, kTagDisplayCc, DisplayList(message, RecipientKind::Cc));
    AddText(properties, kTagDisplayBcc, DisplayList(message, RecipientKind::Bcc));
    if (message.sentTime)
        properties.push_back(TimeProperty(kTagClientSubmitTime, *message.sentTime));
    // A message without a received time takes its sent time for delivery, creation and change.
    // With neither, these properties are left out.
    if (const auto received = message.receivedTime ? message.receivedTime : message.sentTime) {
        properties.push_back(TimeProperty(kTagMessageDeliveryTime, *received));
        properties.push_back(TimeProperty(kTagCreationTime, *received));
        properties.push_back(TimeProperty(kTagLastModificationTime, *received));
    }
    AddText(properties, kTagTransportMessageHeaders, message.transportHeaders);
    AddText(properties, kTagInternetMessageId, message.messageId);
    AddText(properties, kTagBody, message.plainBody);
    // The HTML goes in as its raw bytes, not converted to UTF-16 as a string property would be.
    if (!message.htmlBody.empty())
        properties.push_back(BinaryProperty(
            kTagHtml, std::span(reinterpret_cast<const uint8_t*>(message.htmlBody.data()), message.htmlBody.size())));
    return properties;
}

PropertyList RecipientProperties(const PstRecipient& recipient)
{
    const std::string& shown = recipient.name.empty() ? recipient.address : recipient.name;
    // These tags are all in RecipientColumns, so the same list can fill a table row. Of those
    // columns only kTagRecordKey gets no value here.
    return { Int32Property(kTagRecipientType, static_cast<uint32_t>(recipient.kind)),
        BoolProperty(kTagResponsibility, false), Int32Property(kTagObjectType, kObjectMailUser),
        BinaryProperty(kTagEntryId, OneOffEntryId(recipient)), StringProperty(kTagDisplayName, shown),
        StringProperty(kTagAddressType, "SMTP"), StringProperty(kTagEmailAddress, recipient.address),
        BinaryProperty(kTagSearchKey, SearchKey(recipient.address)), Int32Property(kTagDisplayType, 0),
        StringProperty(kTagSmtpAddress, recipient.address), BoolProperty(kTagSendRichInfo, false) };
}

PropertyList AttachmentProperties(const PstAttachment& attachment, uint32_t embeddedNid)
{
    const auto* data = reinterpret_cast<const uint8_t*>(attachment.bytes.data());
    const auto size = static_cast<uint32_t>(attachment.bytes.size());
    // Size and rendering position, with the method and file name added below, are the attachment
    // table's columns; a row leaves out the rest.
    PropertyList properties { Int32Property(kTagAttachSize, size), Int32Property(kTagRenderingPosition, 0xFFFFFFFF),
        Int32Property(kTagObjectType, kObjectAttachment) };
    // An embedded message is held by reference: the 8-byte object is the node identifier followed
    // by the size, and the caller must supply the identifier under which the message is stored.
    // For any other attachment `embeddedNid` is not used and the bytes themselves go in.
    if (attachment.embedded) {
        properties.push_back(Int32Property(kTagAttachMethod, kAttachEmbeddedMessage));
        PropertyValue object { kTagAttachDataObject, {} };
        Append32(object.bytes, embeddedNid);
        Append32(object.bytes, size);
        properties.push_back(std::move(object));
    } else {
        properties.push_back(Int32Property(kTagAttachMethod, kAttachByValue));
        properties.push_back(BinaryProperty(kTagAttachDataBinary, std::span(data, size)));
    }
    // One name serves all three tags, and the short one is not shortened. An attachment without a
    // name gets none of them.
    AddText(properties, kTagAttachFilename, attachment.fileName);
    AddText(properties, kTagAttachLongFilename, attachment.fileName);
    AddText(properties, kTagDisplayName, attachment.fileName);
    AddText(properties, kTagAttachMimeTag, attachment.mimeType);
    AddText(properties, kTagAttachContentId, attachment.contentId);
    // An attachment that belongs to the body is marked as such and hidden, so that it is not
    // listed as a separate file.
    if (attachment.isInline) {
        properties.push_back(Int32Property(kTagAttachFlags, kAttachMhtmlReference));
        properties.push_back(BoolProperty(kTagAttachmentHidden, true));
    }
    return properties;
}

} // namespace vantrel::pst
