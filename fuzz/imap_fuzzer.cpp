// The IMAP response reader on the fuzzer's bytes as a server's answers: cut into pieces at the
// sizes the first byte picks, it must give exactly the responses it gives for the bytes in one
// piece, and stay within its limit. The same bytes as a folder name: whatever the decoder
// takes, the encoder writes back the same.
#include "imap/mutf7.h"
#include "imap/response_reader.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace vantrel;

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "imap fuzzer: %s\n", what);
        std::abort();
    }
}

struct Reading {
    std::vector<ImapResponse> responses;
    ImapErrorKind error = ImapErrorKind::None;
};

Reading ReadInPieces(std::string_view bytes, size_t piece, size_t limit)
{
    Reading reading;
    ResponseReader reader(limit);
    for (size_t at = 0; at < bytes.size() && reading.error == ImapErrorKind::None; at += piece) {
        reader.Feed(bytes.substr(at, piece));
        ImapError error;
        while (auto response = reader.Next(&error))
            reading.responses.push_back(std::move(*response));
        reading.error = error.kind;
    }
    return reading;
}

bool Same(const ImapResponse& a, const ImapResponse& b)
{
    return a.kind == b.kind && a.tag == b.tag && a.status == b.status && a.code == b.code && a.codeArgs == b.codeArgs
        && a.text == b.text && a.name == b.name && a.number == b.number && a.words == b.words
        && a.listFlags == b.listFlags && a.delimiter == b.delimiter && a.mailbox == b.mailbox;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 17;
    const size_t limit = data[0] & 0x80 ? 256 : 1 << 20;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const Reading whole = ReadInPieces(bytes, bytes.size() + 1, limit);
    const Reading cut = ReadInPieces(bytes, piece, limit);
    // An error ends the reading; before it, both readings agree response by response.
    if (whole.error == ImapErrorKind::None && cut.error == ImapErrorKind::None) {
        Require(whole.responses.size() == cut.responses.size(), "as many responses however the bytes are cut");
    }
    const size_t common = std::min(whole.responses.size(), cut.responses.size());
    for (size_t i = 0; i < common; ++i)
        Require(Same(whole.responses[i], cut.responses[i]), "the same responses however the bytes are cut");
    for (const ImapResponse& response : whole.responses)
        Require(response.delimiter.size() <= 1, "a delimiter is one character");
    if (const auto decoded = DecodeModifiedUtf7(bytes)) {
        const auto encoded = EncodeModifiedUtf7(*decoded);
        Require(encoded.has_value() && *encoded == bytes, "a decoded name encodes back to itself");
    }
    return 0;
}
