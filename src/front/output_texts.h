#pragma once

#include "output/destination.h"
#include "output/earlier_removal.h"
#include "output/output_folder.h"

#include <string>
#include <vector>

namespace vantrel {

// What stands in the way of the record in `folder`, in a sentence; empty when nothing does.
std::string RecordProblem(const EarlierRun& earlier);

// Makes `folder` when it is missing and tells what an earlier run left in it, which the new
// run replaces in place. Empty when that worked, else what went wrong, in a sentence.
std::string PrepareRunFolder(FileApi& files, const std::string& folder, EarlierRun* earlier);

// What `kept` holds, in sentences: one for each attachments' folder left whole, one for each
// other reason, naming at most `shown` files; `folder` as it is shown before each name.
std::vector<std::string> KeptTexts(const std::string& folder, const std::vector<KeptFile>& kept, size_t shown);

// Why a destination refused a run or could not finish it, in a sentence that begins with
// the place: "output folder out holds ...".
std::string RefusalText(const DestinationProblem& problem, const std::string& folder);

} // namespace vantrel
