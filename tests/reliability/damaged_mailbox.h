#pragma once

#include <cstdint>
#include <vector>

namespace vantrel::testing {

// A mailbox of one to five windows (one seed in ten: 29 to 68), different for every seed,
// that holds chains of messages and then the damage a rescue tool meets: merged chains,
// loops, links to garbage, past the file's end or past 2 GiB, unaligned links, empty
// chunks, refused fields, chunks across window seams, flipped bits and a cut-off end.
std::vector<unsigned char> DamagedMailbox(uint32_t seed);

} // namespace vantrel::testing
