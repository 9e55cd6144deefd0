#pragma once

#include <span>

#include "mail/mime_message.h"
#include "pst/pst_message.h"

namespace vantrel::pst {

// The plain body (with CRLF line ends), the html body in its own charset and the attachments.
void FillBodies(PstMessage& message, const MimePart& root, std::span<const unsigned char> bytes);

} // namespace vantrel::pst
