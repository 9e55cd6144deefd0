#pragma once

#include "pst/pst_message.h"
#include "pst/pst_property.h"

namespace vantrel::pst {

// The properties of a message's own node, which its folder's contents table repeats.
PropertyList MessageProperties(const PstMessage& message);
PropertyList RecipientProperties(const PstRecipient& recipient);
PropertyList AttachmentProperties(const PstAttachment& attachment);

} // namespace vantrel::pst
