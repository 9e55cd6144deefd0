#pragma once

#include <string>
#include <string_view>

#include "pst/pst_message.h"
#include "pst/pst_property.h"

namespace vantrel::pst {

// A subject as Outlook keeps it: a prefix of one to three characters (no colon, blank or digit)
// with its colon, as "Re: " (one blank whatever followed the colon), and the rest.
struct SubjectParts {
    std::string prefix;
    std::string_view normalized;
};
SubjectParts SplitSubject(std::string_view subject);

// The properties of a message's own node, which its folder's contents table repeats.
PropertyList MessageProperties(const PstMessage& message);
PropertyList RecipientProperties(const PstRecipient& recipient);
// An embedded message's attachment names the subnode `embeddedNid` that holds the message.
PropertyList AttachmentProperties(const PstAttachment& attachment, uint32_t embeddedNid);

} // namespace vantrel::pst
