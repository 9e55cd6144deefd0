/*
 * Lets libcurl make the connection, secure it and log in, then carries raw IMAP bytes over it with
 * curl_easy_send and curl_easy_recv. Open runs Configure and then Connect, and hands out the
 * object only when both succeed. After that the socket does not block: Send and Receive try first,
 * and wait on the socket when libcurl answers CURLE_AGAIN. Bytes that arrive during a Send go to
 * the caller's incoming buffer, so replies are kept for later parsing.
 */
#include "imap/curl_connection.h"

#include "imap/socket_wait.h"

#include <algorithm>
#include <curl/curl.h>
#include <mutex>

namespace vantrel {

// A struct so that it can be a friend of CurlConnection: libcurl hands back only a plain pointer,
// and the callback writes a private field through it.
struct CurlCallbacks {
    // Keeps the server's last line for the error texts. Only what the server sent is looked at,
    // never what went out, which holds the credentials.
    static int Debug(CURL*, curl_infotype type, char* data, size_t size, void* self)
    {
        if (type != CURLINFO_HEADER_IN)
            return 0;
        // The data has no terminating zero, so its length must be passed; 300 bytes at most are
        // kept.
        std::string line(data, std::min<size_t>(size, 300));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        static_cast<CurlConnection*>(self)->lastServerLine_ = line;
        return 0;
    }
};

namespace {

    // The most that one curl_easy_send call is offered; a message of 1 MB takes at least four
    // calls.
    constexpr size_t kSendPiece = 256 * 1024;

    CURL* Handle(void* curl)
    {
        return static_cast<CURL*>(curl);
    }

    // The server's words after its tag and refusal: "a1 NO [AUTHENTICATIONFAILED] Failed." gives
    // "[AUTHENTICATIONFAILED] Failed."; nothing when the line is not a refusal.
    std::string ServerWords(const std::string& line)
    {
        const size_t first = line.find(' ');
        // A line with fewer than two spaces, such as "a1 NO", has no words after its status and
        // gives an empty string.
        const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos)
            return {};
        const std::string status = line.substr(first + 1, second - first - 1);
        return status == "NO" || status == "BAD" || status == "BYE" ? line.substr(second + 1) : std::string();
    }

    // Sorts libcurl's codes into the kinds a caller can act on. A timeout counts as Connect even
    // if it struck during TLS or login, and a code not listed counts as Dropped.
    ImapErrorKind KindOf(CURLcode code)
    {
        switch (code) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return ImapErrorKind::Certificate;
        case CURLE_LOGIN_DENIED:
            return ImapErrorKind::Login;
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_CONNECT_ERROR:
            return ImapErrorKind::Tls;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
            return ImapErrorKind::Connect;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ImapErrorKind::BadAddress;
        default:
            return ImapErrorKind::Dropped;
        }
    }

    std::string UrlOf(const ImapAccount& account)
    {
        const bool v6 = account.host.find(':') != std::string::npos;
        return std::string(account.implicitTls ? "imaps://" : "imap://")
            + (v6 ? "[" + account.host + "]" : account.host) + ":" + std::to_string(account.port) + "/";
    }

} // namespace

CurlConnection::~CurlConnection()
{
    // The handle is null when curl_easy_init failed. Cleaning it up also closes the connection.
    if (curl_ != nullptr)
        curl_easy_cleanup(Handle(curl_));
}

ImapError CurlConnection::Open(const ImapAccount& account, const ImapLogin& login, std::unique_ptr<CurlConnection>* out)
{
    static std::once_flag once;
    // Global setup must run once before any handle is made, also when several threads open
    // connections together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Checked before libcurl is given the address or any secret, so a refused login sends nothing.
    if (login.allowPlaintext && !IsLoopbackAddress(account.host))
        return MakeImapError(ImapErrorKind::Refused, "a connection without TLS is allowed only to a loopback address");
    // The object is on the heap before it is configured because libcurl keeps its address and that
    // of its error buffer. Moving the unique_ptr later leaves both where they are.
    std::unique_ptr<CurlConnection> connection(new CurlConnection());
    connection->curl_ = curl_easy_init();
    if (connection->curl_ == nullptr)
        return MakeImapError(ImapErrorKind::Connect, "libcurl could not start");
    if (ImapError error = connection->Configure(account, login))
        return error;
    if (ImapError error = connection->Connect())
        return error;
    *out = std::move(connection);
    return {};
}

ImapError CurlConnection::Configure(const ImapAccount& account, const ImapLogin& login)
{
    CURL* curl = Handle(curl_);
    // Clamped to between 1 second and 1 hour, so 0 gives 1000 ms and the largest value, 3,600,000,
    // fits an int.
    timeoutMilliseconds_ = static_cast<int>(std::clamp(login.timeoutSeconds, 1L, 3600L) * 1000);
    const std::string url = UrlOf(account);
    bool set = curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "imap,imaps") == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText_) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, login.timeoutSeconds) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &CurlCallbacks::Debug) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_USERNAME, account.user.c_str()) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
        && curl_easy_setopt(curl, CURLOPT_USE_SSL, login.allowPlaintext ? CURLUSESSL_NONE : CURLUSESSL_ALL) == CURLE_OK;
    if (set && !login.caFile.empty()) {
        // The file replaces the system's authorities for this server.
        set = curl_easy_setopt(curl, CURLOPT_CAINFO, login.caFile.c_str()) == CURLE_OK;
        // A TLS library without a folder of authorities (Windows' own) has none to clear.
        (void)curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    // A token takes precedence: the password is then not handed to libcurl at all.
    if (set && !login.bearerToken.empty()) {
        // Naming both mechanisms lets libcurl use whichever the server offers; a given mechanism
        // allows that one alone.
        const std::string options
            = login.mechanism.empty() ? "AUTH=OAUTHBEARER;AUTH=XOAUTH2" : "AUTH=" + login.mechanism;
        set = curl_easy_setopt(curl, CURLOPT_XOAUTH2_BEARER, login.bearerToken.c_str()) == CURLE_OK
            && curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, options.c_str()) == CURLE_OK;
    } else if (set) {
        set = curl_easy_setopt(curl, CURLOPT_PASSWORD, login.password.c_str()) == CURLE_OK;
    }
    if (!set)
        return MakeImapError(ImapErrorKind::BadAddress, "libcurl does not take these connection options");
    return {};
}

ImapError CurlConnection::Connect()
{
    CURL* curl = Handle(curl_);
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        const ImapErrorKind kind = KindOf(code);
        // The error buffer is more exact but may stay empty, and then the general text for the
        // code stands in.
        std::string text = errorText_[0] != '\0' ? errorText_ : curl_easy_strerror(code);
        // Only a login failure quotes the server, since for other kinds its last line may concern
        // an earlier step.
        std::string server = kind == ImapErrorKind::Login ? ServerWords(lastServerLine_) : std::string();
        return MakeImapError(kind, "the connection failed (" + text + ")", server);
    }
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD)
        return MakeImapError(ImapErrorKind::Dropped, "libcurl gave no connection to carry the commands");
    socket_ = static_cast<uint64_t>(socket);
    return {};
}

// Reads until libcurl has nothing more at hand. The caller sets got to false beforehand, as it is
// only ever raised here. Bytes appended before a break stay in incoming although an error is
// returned.
ImapError CurlConnection::ReadAvailable(std::string* incoming, bool* got)
{
    char buffer[64 * 1024];
    for (;;) {
        size_t count = 0;
        const CURLcode code = curl_easy_recv(Handle(curl_), buffer, sizeof buffer, &count);
        if (code == CURLE_AGAIN)
            return {};
        if (code != CURLE_OK)
            return MakeImapError(
                ImapErrorKind::Dropped, std::string("the connection broke (") + curl_easy_strerror(code) + ")");
        // Success with no bytes is how libcurl reports that the other side has closed.
        if (count == 0)
            return MakeImapError(ImapErrorKind::Dropped, "the server closed the connection");
        incoming->append(buffer, count);
        *got = true;
    }
}

// Each call has the full timeout, so it limits one silence and not the length of a whole transfer.
ImapError CurlConnection::Wait(bool orWritable)
{
    switch (WaitForSocket(socket_, orWritable, timeoutMilliseconds_)) {
    case SocketWait::Ready:
        return {};
    case SocketWait::Timeout:
        return MakeImapError(ImapErrorKind::Dropped, "the server did not answer in time");
    case SocketWait::Failed:
        break;
    }
    return MakeImapError(ImapErrorKind::Dropped, "the connection could not be waited on");
}

ImapError CurlConnection::Send(std::string_view bytes, std::string* incoming)
{
    while (!bytes.empty()) {
        size_t sent = 0;
        const CURLcode code = curl_easy_send(Handle(curl_), bytes.data(), std::min(bytes.size(), kSendPiece), &sent);
        if (code == CURLE_OK) {
            // libcurl may take fewer bytes than offered; the rest goes in the next round.
            bytes.remove_prefix(sent);
            continue;
        }
        if (code != CURLE_AGAIN)
            return MakeImapError(
                ImapErrorKind::Dropped, std::string("the connection broke (") + curl_easy_strerror(code) + ")");
        // The server may itself be stuck writing replies that nobody reads. Taking them in here
        // lets it read again; otherwise both sides could wait on each other.
        bool got = false;
        if (ImapError error = ReadAvailable(incoming, &got))
            return error;
        if (ImapError error = Wait(true))
            return error;
    }
    return {};
}

// Returns once at least one byte was added, which may be only part of a line.
ImapError CurlConnection::Receive(std::string* incoming)
{
    for (;;) {
        // TLS may hold bytes already read from the socket: read before waiting on it.
        bool got = false;
        if (ImapError error = ReadAvailable(incoming, &got))
            return error;
        if (got)
            return {};
        // Waits for reading only: an idle socket is nearly always writable, and waiting for that
        // too would turn this loop into a busy one.
        if (ImapError error = Wait(false))
            return error;
    }
}

} // namespace vantrel
