#pragma once

#include "imap/imap_error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Where the mail goes: imaps://USER@HOST[:PORT]/FOLDER, or imap:// with STARTTLS.
struct ImapAccount {
    bool implicitTls = true;
    std::string host; // an IPv6 address without its brackets
    uint16_t port = 993;
    std::string user;
    std::string folder; // UTF-8, levels apart by '/'
};

// How the account is reached. The secrets live here and nowhere else.
struct ImapLogin {
    std::string password;
    std::string bearerToken; // OAuth 2.0: sent with OAUTHBEARER or XOAUTH2 instead of the password
    std::string mechanism; // "XOAUTH2" or "OAUTHBEARER" to insist on one; empty for the server's choice
    std::string caFile; // the authority trusted for this server, in place of the system's
    bool allowPlaintext = false; // no TLS, and only to a loopback address
    long timeoutSeconds = 60;
};

// Reads the address; the user and folder may be percent-encoded. A BadAddress error otherwise.
std::optional<ImapAccount> ParseImapUrl(std::string_view url, ImapError* error);

// "imaps://user@host:993": the account as a record names it, without any secret.
std::string AccountName(const ImapAccount& account);

// 127.0.0.0/8 or ::1 written as an address; no name is trusted to be one.
bool IsLoopbackAddress(const std::string& host);

} // namespace vantrel
