#pragma once

#include "engine/dbx_owner.h"

#include <string>
#include <vector>

namespace vantrel::testing {

// Keeps every progress call, in order: "range 0 4", "pos 0", ...
class RecordingOwner final : public IDbxOwner {
public:
    void SetProgressRange(int min, int max) override
    {
        calls.push_back("range " + std::to_string(min) + " " + std::to_string(max));
    }
    void SetProgressPos(int pos) override { calls.push_back("pos " + std::to_string(pos)); }

    std::vector<std::string> calls;
};

} // namespace vantrel::testing
