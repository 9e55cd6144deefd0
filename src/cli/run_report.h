#pragma once

#include "cli/cli_options.h"

#include <iosfwd>
#include <string>

namespace vantrel {

class CDbx;

// What the command line tells about one mailbox: the window's status lines as text, or
// one JSON object when asked for.
class RunReport {
public:
    static constexpr size_t kIncompleteNamesShown = 20;

    RunReport(std::string mailbox, const CliOptions& options, std::ostream& out, std::ostream& err);

    void Scanning();
    void Sorting(const CDbx& engine);
    void Analizing(const CDbx& engine);
    void Recovering(const CDbx& engine);
    void Finished(const CDbx& engine);
    // Always false, so that a caller can return it.
    bool Refused(const std::string& reason);

private:
    void Line(const std::string& text);

    std::string mailbox_;
    const CliOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
};

} // namespace vantrel
