#include "mail/mboxrd_writer.h"
#include "mail/mail_date.h"
#include "mail/sender_address.h"

#include <string_view>

namespace vantrel {

namespace {

    constexpr std::string_view kFrom = "From ";

    std::string_view AsText(std::span<const unsigned char> data)
    {
        return { reinterpret_cast<const char*>(data.data()), data.size() };
    }

} // namespace

MboxrdWriter::MboxrdWriter(std::string& out)
    : out_(out)
{
}

void MboxrdWriter::Begin()
{
    if (open_)
        End();
    open_ = true;
    fromLineWritten_ = false;
    header_.clear();
    fields_ = {};
    atLineStart_ = true;
    lineStart_.clear();
    fromMatched_ = 0;
    empty_ = true;
}

void MboxrdWriter::Append(std::span<const unsigned char> data)
{
    if (data.empty())
        return;
    empty_ = false;
    lastByte_ = static_cast<char>(data.back());
    if (fromLineWritten_) {
        Quote(AsText(data));
        return;
    }
    header_.append(AsText(data));
    const auto bytes = std::span(reinterpret_cast<const unsigned char*>(header_.data()), header_.size());
    if (header_.size() >= kMaxHeaderBytes || HeaderBlockLength(bytes))
        WriteFromLine();
}

void MboxrdWriter::End()
{
    if (!open_)
        return;
    if (!fromLineWritten_)
        WriteFromLine();
    out_.append(lineStart_);
    lineStart_.clear();
    if (!empty_ && lastByte_ != '\n')
        out_.push_back('\n');
    out_.push_back('\n');
    open_ = false;
}

void MboxrdWriter::WriteFromLine()
{
    fields_ = ReadHeaderFields(std::span(reinterpret_cast<const unsigned char*>(header_.data()), header_.size()));
    const std::string sender = SenderAddress(fields_.from);
    out_.append(kFrom);
    out_.append(sender.empty() ? kFallbackSender : sender);
    out_.push_back(' ');
    out_.append(fields_.date ? AsctimeUtc(*fields_.date) : std::string(kFallbackDate));
    out_.push_back('\n');
    fromLineWritten_ = true;
    Quote(header_);
    header_.clear();
}

void MboxrdWriter::Quote(std::string_view data)
{
    for (size_t at = 0; at < data.size();) {
        if (atLineStart_) {
            QuoteLineStart(data[at++]);
            continue;
        }
        const size_t lineFeed = data.find('\n', at);
        const size_t end = lineFeed == std::string_view::npos ? data.size() : lineFeed + 1;
        out_.append(data.substr(at, end - at));
        at = end;
        atLineStart_ = lineFeed != std::string_view::npos;
    }
}

void MboxrdWriter::QuoteLineStart(char c)
{
    lineStart_.push_back(c);
    if (c == '>' && fromMatched_ == 0)
        return;
    if (c == kFrom[fromMatched_] && ++fromMatched_ < kFrom.size())
        return;
    if (fromMatched_ == kFrom.size())
        out_.push_back('>');
    out_.append(lineStart_);
    lineStart_.clear();
    fromMatched_ = 0;
    atLineStart_ = c == '\n';
}

} // namespace vantrel
