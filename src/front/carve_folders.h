#pragma once

#include "engine/file_api.h"
#include "output/earlier_removal.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

// The groups' folders that a carve makes in its output folder, `<image name>@<shift>`, under
// the same rules as a mailbox's folder: each image of a call gets a name that no other image
// of the call and nothing of the user's there uses, and what an earlier carve left under that
// name is its to refuse or to replace.
class CarveFolders {
public:
    // Looks into `outputFolder` once; a missing folder holds nothing.
    explicit CarveFolders(std::string outputFolder);

    // The first free of `name`, `name_2`, `name_3`, ... (case folded); `earlier` gets the
    // group folders that an earlier carve left under the name chosen.
    std::string Choose(const std::string& name, std::vector<std::string>* earlier);

    // Removes the message files that earlier runs left in `folders` (as an earlier mailbox run
    // is removed), then each folder that is empty. False, with the name of what could not be
    // removed; `kept` gets what their records list that stays, by its path.
    static bool ClearEarlier(const std::vector<std::string>& folders, const std::string& image, std::string* failed,
        std::vector<KeptFile>* kept);

private:
    struct Entry {
        std::string folder; // its path
        bool earlier = false; // holds what a run of this program left
        bool empty = false;
    };

    std::string outputFolder_;
    std::map<std::string, std::vector<Entry>> byName_; // folded image name -> its entries
    std::set<std::string> given_;
};

} // namespace vantrel
