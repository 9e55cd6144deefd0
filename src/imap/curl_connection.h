#pragma once

#include "imap/imap_account.h"
#include "imap/imap_transport.h"

#include <memory>

namespace vantrel {

// A connection that libcurl makes, secures, checks and logs in; our commands then go over it.
class CurlConnection : public IImapTransport {
public:
    ~CurlConnection() override;

    // Connects and logs in; the TLS and login failures come back as their own kinds.
    static ImapError Open(const ImapAccount& account, const ImapLogin& login, std::unique_ptr<CurlConnection>* out);

    ImapError Send(std::string_view bytes, std::string* incoming) override;
    ImapError Receive(std::string* incoming) override;

private:
    CurlConnection() = default;
    ImapError Configure(const ImapAccount& account, const ImapLogin& login);
    ImapError Connect();
    ImapError ReadAvailable(std::string* incoming, bool* got);
    ImapError Wait(bool orWritable);

    void* curl_ = nullptr; // CURL*, whose header stays in the source file
    uint64_t socket_ = 0;
    int timeoutMilliseconds_ = 60'000;
    std::string lastServerLine_;
    char errorText_[256] = {};

    friend struct CurlCallbacks;
};

} // namespace vantrel
