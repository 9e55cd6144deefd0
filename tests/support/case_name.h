#pragma once

#include <string>

namespace vantrel::testing {

// Names a parameterised case after the `name` field of its row.
struct CaseName {
    template <typename Info> std::string operator()(const Info& test) const { return test.param.name; }
};

} // namespace vantrel::testing
