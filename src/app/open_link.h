#pragma once

#include <QString>

namespace vantrel {

// Hands the target to the desktop's own handler for its scheme; no shell is involved.
void OpenLink(const QString& target);

} // namespace vantrel
