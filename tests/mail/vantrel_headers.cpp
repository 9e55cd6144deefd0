// Prints, for each file named, one JSON line with the header fields the mail library reads,
// for the comparison with another reader.
#include "mail/header_fields.h"
#include "mail/sender_address.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace {

// Turns each file into one JSON object and prints it on a line of its own. Describe reads the
// whole file and passes the bytes to ReadHeaderFields; a file that cannot be opened gives an
// object with an "error" key. That key is how main counts failures: it goes on with the remaining
// files and returns 1 at the end.
nlohmann::json Describe(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return { { "file", path }, { "error", "cannot read" } };
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<unsigned char> message((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const vantrel::HeaderFields fields = vantrel::ReadHeaderFields(message);
    return { { "file", path }, { "date", fields.date ? nlohmann::json(*fields.date) : nlohmann::json(nullptr) },
        { "from", fields.from }, { "from_address", vantrel::SenderAddress(fields.from) }, { "subject", fields.subject },
        { "message_id", fields.messageId } };
}

} // namespace

int main(int argc, char** argv)
{
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const nlohmann::json line = Describe(argv[i]);
        failures += line.contains("error") ? 1 : 0;
        // Strict handling throws on invalid UTF-8 instead of replacing bytes unnoticed.
        std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict) << '\n';
    }
    return failures == 0 ? 0 : 1;
}
