#include "mkdbx/text_pool.h"

#include <algorithm>
#include <array>

namespace vantrel::mkdbx {
namespace {

    constexpr size_t kPoolSize = 1 << 20;
    constexpr uint32_t kAttachmentFrom = 64 * 1024;
    constexpr uint32_t kLineWidth = 76;

    constexpr std::array<const char*, 48> kWords = { "the", "meeting", "report", "attached", "please", "review",
        "before", "Friday", "budget", "numbers", "and", "we", "should", "discuss", "tomorrow", "morning", "thanks",
        "for", "your", "quick", "reply", "regards", "project", "schedule", "invoice", "order", "shipped", "customer",
        "asked", "about", "delivery", "date", "team", "lunch", "at", "noon", "see", "you", "there", "best", "update",
        "server", "backup", "finished", "last", "night", "without", "errors" };

    constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    std::string MakeProse(Random& random)
    {
        std::string text;
        text.reserve(kPoolSize + 128);
        size_t lineStart = 0;
        while (text.size() < kPoolSize) {
            const char* word = kWords[random.Below(kWords.size())];
            if (text.size() - lineStart > 60) {
                text += random.Chance(150) ? ".\r\n\r\n" : "\r\n";
                lineStart = text.size();
            } else if (text.size() != lineStart) {
                text += ' ';
            }
            text += word;
        }
        return text;
    }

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

    std::string HeaderLines(uint32_t number, bool attachment)
    {
        std::string n = std::to_string(number);
        std::string lines = "From: \"Sender " + n + "\" <sender" + n + "@example.com>\r\n"
            + "To: <reader@example.net>\r\n" + "Subject: Synthetic message " + n + "\r\n"
            + "Date: Mon, 4 Jan 2010 10:" + std::to_string(10 + number % 50) + ":00 +0100\r\n" + "Message-ID: <" + n
            + ".vantrel@example.com>\r\n" + "MIME-Version: 1.0\r\n";
        if (attachment) {
            return lines + "Content-Type: multipart/mixed; boundary=\"part-" + n + "\"\r\n\r\n--part-" + n
                + "\r\nContent-Type: text/plain\r\n\r\n";
        }
        return lines + "Content-Type: text/plain; charset=\"us-ascii\"\r\n\r\n";
    }

} // namespace

TextPool::TextPool(uint64_t seed)
{
    Random random(seed ^ 0x7E57);
    prose_ = MakeProse(random);
    base64_ = MakeBase64(random);
}

void TextPool::MakeMessage(uint32_t number, uint32_t size, Random& random, std::string& body) const
{
    bool attachment = size > kAttachmentFrom;
    body = HeaderLines(number, attachment);
    if (body.size() >= size) {
        body.resize(size);
        return;
    }
    if (!attachment) {
        AppendSlice(prose_, size - body.size(), random, body);
        return;
    }
    AppendSlice(prose_, random.Between(500, 4000), random, body);
    body += "\r\n--part-" + std::to_string(number)
        + "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    AppendSlice(base64_, size - std::min<size_t>(size, body.size()), random, body);
    body.resize(size);
}

// Appends `count` bytes of `pool` from a random place, wrapping at its end.
void TextPool::AppendSlice(const std::string& pool, size_t count, Random& random, std::string& body) const
{
    size_t from = random.Below(static_cast<uint32_t>(pool.size()));
    while (count > 0) {
        size_t take = std::min(count, pool.size() - from);
        body.append(pool, from, take);
        count -= take;
        from = 0;
    }
}

} // namespace vantrel::mkdbx
