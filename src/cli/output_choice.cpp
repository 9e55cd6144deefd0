#include "cli/output_choice.h"

#include "front/output_folder.h"
#include "front/utf8_path.h"
#include "output/index_file.h"

#include <filesystem>

namespace vantrel {

namespace fs = std::filesystem;

std::string OutputOverMailbox(const CliOptions& options, const MailboxTarget& target)
{
    bool mbox = options.format == OutputFormat::Mbox;
    std::vector<std::string> names = { kManifestName };
    if (options.index) {
        names.push_back(IndexFileName(mbox ? target.stem : std::string()));
    }
    // A dated name cannot be known before the message is read; its file fails then.
    std::string own = Utf8FromPath(PathFromUtf8(target.path).filename());
    bool numbered = !mbox && options.names == NameStyle::Number && IsMessageFileName(own);
    names.push_back(mbox ? target.stem + ".mbox" : numbered ? own : std::string());
    for (const std::string& name : names) {
        std::error_code error;
        if (!name.empty()
            && fs::equivalent(PathFromUtf8(JoinPath(target.folder, name)), PathFromUtf8(target.path), error)) {
            return name;
        }
    }
    return {};
}

OutputPlan PlanOf(const CliOptions& options, const std::string& folder, const std::string& stem)
{
    return OutputPlan { folder, stem, options.format, options.names, options.times, options.index, options.overwrite,
        options.attachments };
}

} // namespace vantrel
