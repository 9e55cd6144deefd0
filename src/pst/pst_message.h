#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantrel::pst {

enum class RecipientKind : uint32_t { To = 1, Cc = 2, Bcc = 3 };

struct PstRecipient {
    std::string name;
    std::string address;
    RecipientKind kind = RecipientKind::To;
};

struct PstMessage;

struct PstAttachment {
    // For an attached message, the message as it stands.
    std::string bytes;
    // UTF-8.
    std::string fileName;
    std::string mimeType;
    // Without the angle brackets.
    std::string contentId;
    // Shown inside the html body (a picture it refers to by cid:).
    bool isInline = false;
    // An attached message, written as an embedded message rather than as a file.
    std::shared_ptr<const PstMessage> embedded;
};

// One message as it goes into the file; text is UTF-8 unless said otherwise.
struct PstMessage {
    std::string subject;
    std::string senderName;
    std::string senderAddress;
    std::vector<PstRecipient> recipients;
    // Seconds since 1970, UTC.
    std::optional<int64_t> sentTime;
    std::optional<int64_t> receivedTime;
    // The whole header block as it stands.
    std::string transportHeaders;
    std::string messageId;
    std::string plainBody;
    // Bytes in the code page `internetCodePage` names.
    std::string htmlBody;
    uint32_t internetCodePage = 65001;
    std::vector<PstAttachment> attachments;
    // Written as unread unless the caller says it was read.
    bool read = false;
    // A message that its chain's break cut short.
    bool cut = false;
    // The size of the message as it was read.
    uint64_t size = 0;
};

// The category that marks a message its chain's break cut short.
inline constexpr const char* kIncompleteCategory = "Incomplete (broken chain)";

// Fills a PstMessage from a raw RFC 5322 message with the MIME reader.
PstMessage MessageFromMime(std::span<const unsigned char> message);

// The Windows code page of a MIME charset name; 0 when unknown.
uint32_t CodePageOfCharset(std::string_view charset);

} // namespace vantrel::pst
