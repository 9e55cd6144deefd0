#pragma once

#include <string>
#include <vector>

namespace vantrel::testing {

// One attachment as a mail client would send it, and the bytes it must be saved with.
struct SentAttachment {
    std::string name; // the file name a reader should give it
    std::string payload; // the original bytes, before any transfer encoding
};

// A message with attachments in three encodings, and what they hold.
struct AttachmentMail {
    std::string text; // the whole message, CRLF line ends
    std::vector<SentAttachment> attachments; // in the order a reader lists them
};

// Encoders of our own, so that expected payloads never come from the reader under test.
std::string Base64Lines(const std::string& bytes);
std::string QuotedPrintableLines(const std::string& bytes);
std::string UuencodedBlock(const std::string& name, const std::string& bytes);

// multipart/mixed: a plain body holding a uuencoded block, a base64 part named in RFC 2231
// form (continued, percent-encoded UTF-8) and a quoted-printable part.
AttachmentMail ThreeAttachments(const std::string& subject);

} // namespace vantrel::testing
