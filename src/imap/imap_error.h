#pragma once

#include <string>

namespace vantrel {

enum class ImapErrorKind {
    None,
    BadAddress, // the account's address or options cannot be used
    Refused, // plaintext asked for where it is not allowed
    Connect, // no connection (name, route, port)
    Certificate, // the server's certificate is not trusted or not for this name
    Tls, // another TLS failure (STARTTLS not offered, handshake)
    Login, // the server refused the credentials
    Dropped, // the connection broke or timed out; worth another try
    Protocol, // the server's answer could not be read
    Server, // the server answered NO or BAD
    Record, // the resume record could not be read or written
};

// A failure as a value: what went wrong, in words, with the server's own answer where there is one.
struct ImapError {
    ImapErrorKind kind = ImapErrorKind::None;
    std::string text;
    std::string serverText;

    explicit operator bool() const { return kind != ImapErrorKind::None; }
};

inline ImapError MakeImapError(ImapErrorKind kind, std::string text, std::string serverText = {})
{
    return ImapError { kind, std::move(text), std::move(serverText) };
}

// "what went wrong: the server's answer"
inline std::string Describe(const ImapError& error)
{
    return error.serverText.empty() ? error.text : error.text + ": " + error.serverText;
}

} // namespace vantrel
