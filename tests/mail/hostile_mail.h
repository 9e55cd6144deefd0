#pragma once

// Messages made to cost a mail reader more than their size, in families: each repeats one
// hostile piece `scale` times. The tests read every family at two scales with everything the
// tools do to a message, and check that memory and work grow no faster than the message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::testing {

struct HostileFamily {
    std::string_view name;
    std::string (*make)(size_t scale);
    size_t scale; // the smaller of the two scales the tests read it at
};

const std::vector<HostileFamily>& HostileFamilies();

// What the viewer, the search and --attachments do with one message: its part tree, heading,
// body and its html as text, the searchable text and a search, every attachment's bytes and
// names. Returns a sum of what they made, so that none of it is left out.
uint64_t ReadAsTheToolsDo(std::string_view message);

} // namespace vantrel::testing
