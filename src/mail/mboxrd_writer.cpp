/*
 * Streams messages into an output buffer in mboxrd form; each one takes a Begin, then its data in
 * pieces of any size, then an End. Bytes gather in `header_` until the header block is complete or
 * grows too long; then the separator line is written from its fields, the held bytes go through
 * Quote, and later data goes there directly. The line-start state lives in members between calls,
 * so a "From " split across two appends is still recognised.
 */
#include "mail/mboxrd_writer.h"
#include "mail/mail_date.h"
#include "mail/sender_address.h"

#include <bit>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel {

namespace {

    constexpr std::string_view kFrom = "From ";

    std::string_view AsText(std::span<const unsigned char> data)
    {
        return { reinterpret_cast<const char*>(data.data()), data.size() };
    }

    bool MayStartQuotedLine(char c)
    {
        return c == '>' || c == 'F';
    }

    // Where the bytes from `at` on can no longer be copied as they stand: just past the first
    // line feed that is followed by '>' or 'F', or by the end of `data`; else the end of
    // `data`. Every other line start is decided by its first byte.
    size_t PlainRunEnd(std::string_view data, size_t at)
    {
        const char* bytes = data.data();
#if defined(__SSE2__)
        const __m128i lineFeed = _mm_set1_epi8('\n');
        const __m128i quote = _mm_set1_epi8('>');
        const __m128i from = _mm_set1_epi8('F');
        // Seventeen bytes are needed because `next` reads one byte beyond the sixteen of `here`.
        // The shorter tail is left to the loop below.
        for (; at + 17 <= data.size(); at += 16) {
            __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 1));
            __m128i found = _mm_and_si128(
                _mm_cmpeq_epi8(here, lineFeed), _mm_or_si128(_mm_cmpeq_epi8(next, quote), _mm_cmpeq_epi8(next, from)));
            if (auto mask = static_cast<unsigned>(_mm_movemask_epi8(found)); mask != 0) {
                // The lowest set bit is the earliest line feed that matters; adding one steps past
                // it. In a long text starting "ab\n>", bit 2 is set and the result is `at` + 3.
                return at + static_cast<size_t>(std::countr_zero(mask)) + 1;
            }
        }
#endif
        for (; at < data.size(); ++at) {
            // A line feed in last place also stops the run, because the byte that decides the next
            // line has yet to arrive.
            if (bytes[at] == '\n' && (at + 1 == data.size() || MayStartQuotedLine(bytes[at + 1]))) {
                return at + 1;
            }
        }
        return data.size();
    }

} // namespace

MboxrdWriter::MboxrdWriter(IoBytes& out)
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
    // Fields of a finished message stay readable until this reset at the next Begin.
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
    // The size limit bounds how much is held for a message whose header never ends; its separator
    // line is then made from what has arrived.
    if (header_.size() >= kMaxHeaderBytes || HeaderBlockLength(bytes))
        WriteFromLine();
}

void MboxrdWriter::End()
{
    if (!open_)
        return;
    // A message that ended inside its header, or got no data, still needs its separator line. This
    // comes before the flush below, since quoting the held header may itself leave bytes in
    // `lineStart_`.
    if (!fromLineWritten_)
        WriteFromLine();
    // An undecided start such as ">>Fro" can no longer become a "From " line, so it goes out
    // unquoted.
    Put(lineStart_);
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
    Put(kFrom);
    Put(sender.empty() ? kFallbackSender : sender);
    out_.push_back(' ');
    Put(fields_.date ? AsctimeUtc(*fields_.date) : std::string(kFallbackDate));
    out_.push_back('\n');
    fromLineWritten_ = true;
    Quote(header_);
    header_.clear();
}

// Runs of lines whose starts need no '>' go out with one copy each.
void MboxrdWriter::Quote(std::string_view data)
{
    for (size_t at = 0; at < data.size();) {
        if (atLineStart_) {
            QuoteLineStart(data[at++]);
            continue;
        }
        const size_t end = PlainRunEnd(data, at);
        Put(data.substr(at, end - at));
        at = end;
        // The run holds at least one byte, so `end - 1` is valid and the loop advances.
        atLineStart_ = data[end - 1] == '\n';
    }
}

void MboxrdWriter::QuoteLineStart(char c)
{
    lineStart_.push_back(c);
    // Leading '>' are held in any number, but only before the first letter of "From " has matched.
    if (c == '>' && fromMatched_ == 0)
        return;
    // The count rises only on a match, and the fifth match falls through with the count at 5:
    // ">From " then goes out as ">>From ". A mismatch such as "Fra" releases the held bytes
    // unchanged.
    if (c == kFrom[fromMatched_] && ++fromMatched_ < kFrom.size())
        return;
    if (fromMatched_ == kFrom.size())
        out_.push_back('>');
    Put(lineStart_);
    lineStart_.clear();
    fromMatched_ = 0;
    // The deciding byte may itself be a line feed, as on an empty line, and then the next line
    // start must be examined too.
    atLineStart_ = c == '\n';
}

} // namespace vantrel
