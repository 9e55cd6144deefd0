#pragma once

#include <string>

namespace vantrel {

// One change that the worker, or its engine, makes to the window.
struct WindowChange {
    enum class Kind { Step, Icons, Range, Pos, Idle, Release };

    Kind kind = Kind::Step;
    int first = 0; // Range: min; Pos: the position; Icons: 0 closed envelope, 1 open
    int second = 0; // Range: max
    std::string text; // Step: the status line
};

} // namespace vantrel
