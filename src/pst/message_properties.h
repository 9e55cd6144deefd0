#pragma once

#include "pst/pst_message.h"
#include "pst/pst_property.h"

namespace vantrel::pst {

// The properties of a message's own node, which its folder's contents table repeats.
PropertyList MessageProperties(const PstMessage& message);
PropertyList RecipientProperties(const PstRecipient& recipient);
// An embedded message's attachment names the subnode `embeddedNid` that holds the message.
PropertyList AttachmentProperties(const PstAttachment& attachment, uint32_t embeddedNid);

} // namespace vantrel::pst
