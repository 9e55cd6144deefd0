/*
 * Writes an input's lines and errors with control characters escaped, holding the progress bar
 * meanwhile, and gathers its JSON object. Warn and Refused both print through Error, but Warn
 * leaves failed_ and the JSON alone.
 */
#include "cli/input_report.h"

#include "cli/json_text.h"
#include "cli/progress_bar.h"
#include "front/run_texts.h"

#include <ostream>

namespace vantrel {

InputReport::InputReport(
    std::string input, const CliOptions& options, ProgressBar& bar, std::ostream& out, std::ostream& err)
    : input_(std::move(input))
    , options_(options)
    , json_(nlohmann::json::object())
    , bar_(bar)
    , out_(out)
    , err_(err)
{
    PutPath(json_, "path", input_);
}

void InputReport::Line(const std::string& text)
{
    if (!options_.json && !options_.quiet) {
        auto hold = bar_.Hold();
        out_ << TerminalText(text) << '\n' << std::flush;
    }
}

void InputReport::Error(const std::string& text)
{
    auto hold = bar_.Hold();
    err_ << "vantrel-cli: " << TerminalText(text) << '\n' << std::flush;
}

void InputReport::Warn(const std::string& text)
{
    Error(input_ + ": " + text);
}

bool InputReport::Refused(const std::string& reason)
{
    Error(input_ + ": " + reason);
    // Kept unescaped, unlike the printed text; RunCli's dump replaces whatever is not valid UTF-8.
    json_["error"] = reason;
    failed_ = true;
    return false;
}

} // namespace vantrel
