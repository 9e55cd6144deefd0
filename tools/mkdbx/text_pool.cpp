/*
 * Makes the text of the messages by cutting slices out of four large pools that are built once in
 * the constructor. The pools come from a random sequence of their own, while the slices are chosen
 * with the caller's. A message's number decides its text encoding, and its size decides whether it
 * has an attachment; the headers, the choice of pool and the part boundary must all agree on
 * these. A finished message has exactly the size asked for.
 */
#include "mkdbx/text_pool.h"

#include <algorithm>
#include <array>

namespace vantrel::mkdbx {
namespace {

    constexpr size_t kPoolSize = 1 << 20;
    // A message of exactly 64 KiB still has no attachment.
    constexpr uint32_t kAttachmentFrom = 64 * 1024;
    // A multiple of 4, so a full Base64 line holds 19 whole groups, or 57 bytes of data.
    constexpr uint32_t kLineWidth = 76;

    constexpr std::array<const char*, 48> kWords = { "the", "meeting", "report", "attached", "please", "review",
        "before", "Friday", "budget", "numbers", "and", "we", "should", "discuss", "tomorrow", "morning", "thanks",
        "for", "your", "quick", "reply", "regards", "project", "schedule", "invoice", "order", "shipped", "customer",
        "asked", "about", "delivery", "date", "team", "lunch", "at", "noon", "see", "you", "there", "best", "update",
        "server", "backup", "finished", "last", "night", "without", "errors" };

    // UTF-8 words with accents, for the viewer's search to fold.
    constexpr std::array<const char*, 12> kAccented = { "réunion", "été", "Sète", "naïve", "façade", "Ångström",
        "Größe", "señor", "crème", "brûlée", "déjà", "Zürich" };

    constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    std::string MakeProse(Random& random)
    {
        std::string text;
        text.reserve(kPoolSize + 128);
        size_t lineStart = 0;
        while (text.size() < kPoolSize) {
            const char* word = kWords[random.Below(kWords.size())];
            // Breaks a line once it is past 60 characters. The longest word has 8, so a line of 60
            // can still grow to 60 + 1 + 8 = 69. The word is drawn before the break is decided,
            // and that order of draws is part of the result.
            if (text.size() - lineStart > 60) {
                text += random.Chance(150) ? ".\r\n\r\n" : "\r\n";
                // With lineStart at the end of the text, the next word gets no space in front.
                lineStart = text.size();
            } else if (text.size() != lineStart) {
                text += ' ';
            }
            text += word;
        }
        return text;
    }

    // Random digits rather than encoded data: each line is 19 whole groups and decodes without
    // padding.
    std::string MakeBase64(Random& random)
    {
        std::string text;
        text.reserve(kPoolSize + kLineWidth + 2);
        while (text.size() < kPoolSize) {
            for (uint32_t i = 0; i < kLineWidth; ++i) {
                text += kBase64[random.Below(64)];
            }
            text += "\r\n";
        }
        return text;
    }

    std::string MakeAccented(Random& random, size_t size)
    {
        std::string text;
        while (text.size() < size) {
            text
                += random.Chance(250) ? kAccented[random.Below(kAccented.size())] : kWords[random.Below(kWords.size())];
            // A bare newline, which QuotedPrintable turns into CRLF. A word is followed by a space
            // or a newline, never both, so no encoded line ends in a space, which quoted-printable
            // would have to escape.
            text += random.Chance(80) ? "\n" : " ";
        }
        return text;
    }

    // Quoted-printable (RFC 2045): lines of at most 76 characters, soft breaks between them.
    std::string QuotedPrintable(const std::string& text)
    {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string out;
        size_t line = 0;
        for (unsigned char c : text) {
            // A byte outside ASCII becomes three characters, so é, the bytes C3 A9, becomes
            // =C3=A9. The equals sign is escaped too, as it starts an escape.
            std::string piece = c == '\n' ? std::string("\r\n")
                : c >= 0x80 || c == '='   ? std::string { '=', kHex[c >> 4], kHex[c & 15] }
                                          : std::string(1, static_cast<char>(c));
            // Stops at 75 characters to leave room for the = of the soft break. A piece is moved
            // to the next line whole, so an escape is never split.
            if (c != '\n' && line + piece.size() > kLineWidth - 1) {
                out += "=\r\n";
                line = 0;
            }
            out += piece;
            line = c == '\n' ? 0 : line + piece.size();
        }
        return out;
    }

    std::string Base64Lines(const std::string& text)
    {
        std::string out;
        uint32_t column = 0;
        // One or two bytes left over at the end are dropped, so the pool holds no padding, which
        // would end the data early when a slice wraps around. For example, "the" is 74 68 65,
        // which splits into 29, 6, 33 and 37 and gives dGhl.
        for (size_t i = 0; i + 3 <= text.size(); i += 3) {
            uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << 16
                | static_cast<uint32_t>(static_cast<unsigned char>(text[i + 1])) << 8
                | static_cast<unsigned char>(text[i + 2]);
            for (int shift = 18; shift >= 0; shift -= 6) {
                out += kBase64[(group >> shift) & 63];
            }
            column += 4;
            if (column == kLineWidth) {
                out += "\r\n";
                column = 0;
            }
        }
        return out;
    }

    enum class TextForm { Plain, QuotedPrintable, Base64 };

    // Numbers 0 to 3 give plain, quoted-printable, Base64 and plain, so half of the messages are
    // plain. The subject, the part header and the pool all depend on this one answer.
    TextForm FormOf(uint32_t number)
    {
        switch (number % 4) {
        case 1:
            return TextForm::QuotedPrintable;
        case 2:
            return TextForm::Base64;
        default:
            return TextForm::Plain;
        }
    }

    // Each text ends in an empty line, which closes the header; the body must follow directly.
    std::string TextHeader(TextForm form)
    {
        switch (form) {
        case TextForm::QuotedPrintable:
            return "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
        case TextForm::Base64:
            return "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        case TextForm::Plain:
            break;
        }
        return "Content-Type: text/plain; charset=\"us-ascii\"\r\n\r\n";
    }

    std::string HeaderLines(uint32_t number, bool attachment)
    {
        std::string n = std::to_string(number);
        // For number 5 the encoded form is =?UTF-8?Q?R=C3=A9union_n=C2=B0_5?=, where an underscore
        // stands for a space.
        std::string subject = FormOf(number) == TextForm::Plain ? "Synthetic message " + n
                                                                : "=?UTF-8?Q?R=C3=A9union_n=C2=B0_" + n + "?=";
        // The minute is 10 + number % 50, from 10 to 59, so it always has two digits.
        std::string lines = "From: \"Sender " + n + "\" <sender" + n + "@example.com>\r\n"
            + "To: <reader@example.net>\r\n" + "Subject: " + subject + "\r\n"
            + "Date: Mon, 4 Jan 2010 10:" + std::to_string(10 + number % 50) + ":00 +0100\r\n" + "Message-ID: <" + n
            + ".vantrel@example.com>\r\n" + "MIME-Version: 1.0\r\n";
        // Opens the first part as well. MakeMessage starts the second with the same part-N
        // boundary, so the two must change together.
        if (attachment) {
            return lines + "Content-Type: multipart/mixed; boundary=\"part-" + n + "\"\r\n\r\n--part-" + n + "\r\n"
                + TextHeader(FormOf(number));
        }
        return lines + TextHeader(FormOf(number));
    }

} // namespace

TextPool::TextPool(uint64_t seed)
{
    // Altering the seed keeps this sequence apart from the generator's, which starts from the
    // plain seed. The order of the calls below decides what each pool holds.
    Random random(seed ^ 0x7E57);
    prose_ = MakeProse(random);
    base64_ = MakeBase64(random);
    // Half the size, because both encodings make the text longer.
    std::string accented = MakeAccented(random, kPoolSize / 2);
    accentedQp_ = QuotedPrintable(accented);
    accentedBase64_ = Base64Lines(accented);
}

void TextPool::MakeMessage(uint32_t number, uint32_t size, Random& random, std::string& body) const
{
    bool attachment = size > kAttachmentFrom;
    body = HeaderLines(number, attachment);
    // A size smaller than the headers cuts them off, so the length still comes out right.
    if (body.size() >= size) {
        body.resize(size);
        return;
    }
    // Must stay a reference to the member: AppendSlice recognises the pools by their address, and
    // a copy would be taken for an encoded one.
    const std::string& text = FormOf(number) == TextForm::QuotedPrintable ? accentedQp_
        : FormOf(number) == TextForm::Base64                              ? accentedBase64_
                                                                          : prose_;
    if (!attachment) {
        AppendSlice(text, size - body.size(), random, body);
        return;
    }
    AppendSlice(text, random.Between(500, 4000), random, body);
    body += "\r\n--part-" + std::to_string(number)
        + "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    // The min keeps the unsigned subtraction from wrapping if the body is already past the size;
    // the resize below then cuts it.
    AppendSlice(base64_, size - std::min<size_t>(size, body.size()), random, body);
    body.resize(size);
}

// Appends `count` bytes of `pool` from a random place, wrapping at its end. An encoded pool is
// cut at a line's start, where a decoder can begin.
void TextPool::AppendSlice(const std::string& pool, size_t count, Random& random, std::string& body) const
{
    size_t from = random.Below(static_cast<uint32_t>(pool.size()));
    // Moves on to the start of the next line. If the newline found is the pool's last byte, from
    // equals the pool's size, the first pass below takes nothing and the next one starts at 0.
    if (&pool != &prose_ && &pool != &base64_) {
        size_t line = pool.find('\n', from);
        from = line == std::string::npos ? 0 : line + 1;
    }
    // With a pool of 100 bytes, a start at 90 and a count of 30, it takes 10 bytes and then 20
    // from the front. A count above the pool's size goes round more than once.
    while (count > 0) {
        size_t take = std::min(count, pool.size() - from);
        body.append(pool, from, take);
        count -= take;
        from = 0;
    }
}

} // namespace vantrel::mkdbx
