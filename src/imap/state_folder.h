#pragma once

#include <string>

namespace vantrel {

// The user's folder for this program's records (UTF-8): $XDG_STATE_HOME/vantrel, else
// ~/.local/state/vantrel; %LOCALAPPDATA%\Vantrel on Windows. Empty when none can be named.
std::string StateFolder();

} // namespace vantrel
