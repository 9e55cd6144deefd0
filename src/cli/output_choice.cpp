#include "cli/output_choice.h"

#include "engine/eml_sink.h"
#include "front/output_folder.h"
#include "front/utf8_path.h"
#include "output/index_file.h"
#include "output/mbox_sink.h"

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

OutputChoice ChooseOutput(const CliOptions& options, const MailboxTarget& target, FileApi& files)
{
    OutputChoice choice;
    bool mbox = options.format == OutputFormat::Mbox;
    NameStyle names = options.names;
    // A date-subject name moves on to a free one rather than replace a file, even one that
    // --overwrite lets go: only the earlier run's own files are removed.
    choice.mode
        = options.overwrite && (mbox || names == NameStyle::Number) ? OutputMode::Replace : OutputMode::CreateNew;
    if (options.index) {
        choice.indexName = IndexFileName(mbox ? target.stem : std::string());
    }
    if (mbox) {
        auto sink = std::make_unique<MboxSink>(files, target.folder, target.stem + ".mbox", choice.mode);
        choice.recording = sink.get();
        choice.sink = std::move(sink);
        return choice;
    }
    if (names == NameStyle::Number && !options.times && !options.index) {
        choice.sink = std::make_unique<EmlFileSink>(files, target.folder, choice.mode);
        return choice;
    }
    auto sink
        = std::make_unique<EmlWriter>(files, target.folder, EmlWriterOptions { names, options.times, choice.mode });
    choice.recording = sink.get();
    choice.eml = sink.get();
    choice.sink = std::move(sink);
    return choice;
}

} // namespace vantrel
