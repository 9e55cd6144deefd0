#include "imap/state_folder.h"

#include <cstdlib>

namespace vantrel {

std::string StateFolder()
{
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return std::string(state) + "/vantrel";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return {};
    return std::string(home) + "/.local/state/vantrel";
}

} // namespace vantrel
