/*
 * Turns an address typed as a URL into an ImapAccount and writes an account back as a name for
 * records. ParseImapUrl cuts the text into scheme, user, host with port, and folder, and decodes
 * user and folder only after the cuts, so an encoded separator cannot shift them.
 * IsLoopbackAddress judges the host by its spelling alone and looks nothing up.
 */
#include "imap/imap_account.h"

#include "imap/imap_response.h"

namespace vantrel {
namespace {

    int HexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        // Setting bit 0x20 folds capitals to small letters, so 'C' and 'c' both give 12.
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            return (c | 0x20) - 'a' + 10;
        return -1;
    }

    std::optional<std::string> PercentDecoded(std::string_view text)
    {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '%') {
                out.push_back(text[i]);
                continue;
            }
            // A '%' needs two hex digits after it, so "%4" at the end or "%zz" spoils the whole
            // text. "%40" gives 4 * 16 + 0 = 64, an '@'.
            if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        }
        return out;
    }

    // Fills in the error and returns the empty result, so a caller can do both in one return.
    std::optional<ImapAccount> Bad(ImapError* error, std::string text)
    {
        *error = MakeImapError(ImapErrorKind::BadAddress, std::move(text));
        return std::nullopt;
    }

    // "host", "host:port", "[v6]" or "[v6]:port" into the account.
    bool ReadHostPort(std::string_view text, ImapAccount* account)
    {
        std::string_view port;
        if (!text.empty() && text.front() == '[') {
            const size_t close = text.find(']');
            if (close == std::string_view::npos)
                return false;
            // For "[::1]:143" the host becomes "::1" and ":143" is left for the port.
            account->host = std::string(text.substr(1, close - 1));
            text.remove_prefix(close + 1);
            if (!text.empty() && text.front() != ':')
                return false;
            port = text.empty() ? text : text.substr(1);
        } else {
            // Without brackets the first colon ends the host, so a bare "::1" leaves it empty and
            // is refused.
            const size_t colon = text.find(':');
            account->host = std::string(text.substr(0, colon));
            port = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
        }
        if (account->host.empty())
            return false;
        // No port, or a colon with nothing after it, keeps the default already set for the scheme.
        if (port.empty())
            return true;
        const auto number = ParseNumber(std::string(port));
        if (!number || *number == 0 || *number > 65535)
            return false;
        account->port = static_cast<uint16_t>(*number);
        return true;
    }

} // namespace

std::optional<ImapAccount> ParseImapUrl(std::string_view url, ImapError* error)
{
    ImapAccount account;
    if (url.starts_with("imaps://")) {
        url.remove_prefix(8);
    } else if (url.starts_with("imap://")) {
        url.remove_prefix(7);
        // The struct starts with the values for imaps, so only this scheme has to change them.
        account.implicitTls = false;
        account.port = 143;
    } else {
        return Bad(error, "the address must begin with imaps:// or imap://");
    }
    // The first slash ends the server part, so a slash in a user name must be written as %2F.
    const size_t slash = url.find('/');
    std::string_view authority = url.substr(0, slash);
    // The last '@' divides user from host, so a user name that is a mail address may hold a plain
    // '@'.
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const auto user = PercentDecoded(authority.substr(0, at));
        // An '@' with no name before it is refused, while an address without '@' passes and leaves
        // the user empty.
        if (!user || user->empty())
            return Bad(error, "the user name in the address cannot be read");
        account.user = *user;
        authority.remove_prefix(at + 1);
    }
    if (!ReadHostPort(authority, &account))
        return Bad(error, "the server's name or port in the address cannot be read");
    const auto folder
        = slash == std::string_view::npos ? std::optional<std::string>("") : PercentDecoded(url.substr(slash + 1));
    if (!folder)
        return Bad(error, "the folder in the address cannot be read");
    account.folder = *folder;
    // "Archive/Old/" becomes "Archive/Old", and a lone slash names no folder.
    while (!account.folder.empty() && account.folder.back() == '/')
        account.folder.pop_back();
    return account;
}

std::string AccountName(const ImapAccount& account)
{
    const bool v6 = account.host.find(':') != std::string::npos;
    const std::string host = v6 ? "[" + account.host + "]" : account.host;
    return std::string(account.implicitTls ? "imaps://" : "imap://") + account.user + "@" + host + ":"
        + std::to_string(account.port);
}

bool IsLoopbackAddress(const std::string& host)
{
    // IPv6 loopback is known in these two spellings only; any other is refused.
    if (host == "::1" || host == "0:0:0:0:0:0:0:1")
        return true;
    if (!host.starts_with("127."))
        return false;
    int parts = 0;
    size_t begin = 0;
    while (begin <= host.size()) {
        const size_t dot = std::min(host.find('.', begin), host.size());
        const auto part = ParseNumber(host.substr(begin, dot - begin));
        if (!part || *part > 255 || dot - begin > 3)
            return false;
        ++parts;
        begin = dot + 1;
    }
    // Short forms such as "127.1" have too few parts and are refused.
    return parts == 4;
}

} // namespace vantrel
