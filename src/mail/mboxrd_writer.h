#pragma once

#include "engine/io_buffer.h"
#include "mail/header_fields.h"

#include <span>
#include <string>

namespace vantrel {

// Writes messages in mboxrd form into a caller's buffer, one append at a time: a "From "
// line from the message's sender and date, the message with every line that matches
// ^>*From given one more '>', a line end if the message lacks a final one, and an empty line.
// The header is held back until it is complete, since the "From " line is made from it.
class MboxrdWriter {
public:
    static constexpr std::string_view kFallbackSender = "MAILER-DAEMON";
    static constexpr std::string_view kFallbackDate = "Thu Jan  1 00:00:00 1970";

    // Output is appended to `out`; the caller may write it out and clear it between calls.
    explicit MboxrdWriter(IoBytes& out);

    // Starts a message, ending one that is still open.
    void Begin();
    void Append(std::span<const unsigned char> data);
    void End();

    // The fields the "From " line was made from, once it has been written.
    const HeaderFields& Fields() const { return fields_; }

private:
    void WriteFromLine();
    void Quote(std::string_view data);
    void QuoteLineStart(char c);
    void Put(std::string_view text)
    {
        vantrel::Append(out_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }

    IoBytes& out_;
    bool open_ = false;
    bool fromLineWritten_ = false;
    std::string header_;
    HeaderFields fields_;
    // At a line start, the bytes that may still turn out to be ">*From ".
    bool atLineStart_ = true;
    std::string lineStart_;
    size_t fromMatched_ = 0;
    bool empty_ = true;
    char lastByte_ = '\0';
};

} // namespace vantrel
