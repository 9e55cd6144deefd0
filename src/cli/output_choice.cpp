/*
 * Copies the output options field by field into one OutputPlan, in the order its members are
 * declared.
 */
#include "cli/output_choice.h"

namespace vantrel {

OutputPlan PlanOf(const CliOptions& options, const std::string& folder, const std::string& stem)
{
    return OutputPlan { folder, stem, options.format, options.names, options.times, options.index, options.overwrite,
        options.attachments };
}

} // namespace vantrel
