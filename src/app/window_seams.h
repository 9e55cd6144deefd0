#pragma once

#include "app/open_link.h"
#include "window/run_control.h"

#include <QString>
#include <functional>

namespace vantrel {

// What a run and the links reach outside the window; tests put their own here.
struct TWindowSeams : TRunSeams {
    std::function<void(const QString& target)> launch = OpenLink;
};

} // namespace vantrel
