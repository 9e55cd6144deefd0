/*
 * Joins folder and name with '/', unless the folder is empty or ends in a separator.
 */
#include "engine/file_api.h"

namespace vantrel {

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) {
        return name;
    }
    char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + '/' + name;
}

} // namespace vantrel
