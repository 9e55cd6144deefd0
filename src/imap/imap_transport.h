#pragma once

#include "imap/imap_error.h"

#include <string>
#include <string_view>

namespace vantrel {

// A logged-in connection to the server that carries our own commands.
class IImapTransport {
public:
    virtual ~IImapTransport() = default;

    // Sends every byte; what arrives meanwhile is appended to `incoming`, so that a server
    // answering while we still send never waits on us.
    virtual ImapError Send(std::string_view bytes, std::string* incoming) = 0;

    // Waits until bytes arrive (at most the timeout) and appends them to `incoming`.
    virtual ImapError Receive(std::string* incoming) = 0;
};

} // namespace vantrel
