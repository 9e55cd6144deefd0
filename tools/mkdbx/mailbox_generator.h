#pragma once

#include "mkdbx/output_buffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::mkdbx {

struct GeneratorOptions {
    uint64_t size = 128u << 20; // bytes; at least 1 MiB, below 2 GiB
    uint64_t seed = 1;
    uint32_t damagePerMille = 0; // messages in a thousand whose chain is broken
    bool digests = false; // compute the MD5 of every message file a recovery writes
};

// One message file that a recovery of the mailbox writes.
struct ExpectedMessage {
    uint32_t head = 0; // offset of the chain's first chunk
    bool complete = false; // the chain reaches its end
    std::string md5; // lower-case hex of the file's bytes; empty without digests
};

struct Expectation {
    uint32_t chunks = 0; // headers the scan records
    std::vector<ExpectedMessage> messages; // in head order, so entry i is mail_i.eml

    uint32_t Recovered() const;
};

// Writes a mailbox in file order to `sink`: the signature, then message chains (mostly
// consecutive, some with gaps, interleaved in pairs or in scattered order) with index-like
// noise between them. The same options give the same bytes.
Expectation GenerateMailbox(const GeneratorOptions& options, const ByteSink& sink);

} // namespace vantrel::mkdbx
