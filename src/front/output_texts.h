#pragma once

#include "output/destination.h"
#include "output/earlier_removal.h"
#include "output/output_folder.h"

#include <string>
#include <vector>

namespace vantrel {

// What stands in the way of the record in `folder`, in a sentence; empty when nothing does.
std::string RecordProblem(const EarlierRun& earlier);

// Why the window's folder `name` could not take its run, or its record, in the window's sentence.
std::string WindowFolderText(const DestinationProblem& problem, const std::string& name);

// What `kept` holds, in sentences: one for each attachments' folder left whole, one for each
// other reason, naming at most `shown` files; `folder` as it is shown before each name.
std::vector<std::string> KeptTexts(const std::string& folder, const std::vector<KeptFile>& kept, size_t shown);

// Why a destination refused a run or could not finish it, in a sentence that begins with
// the place: "output folder out holds ...".
std::string RefusalText(const DestinationProblem& problem, const std::string& folder);

} // namespace vantrel
