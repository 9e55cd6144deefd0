#pragma once

#include "cli/input_report.h"
#include "engine/recovery_run.h"
#include "output/earlier_removal.h"
#include "output/index_file.h"

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <string>
#include <vector>

namespace vantrel {

class ProgressBar;

// Says why the call did nothing at all: a line on `err`, and with a `listKey` (--json) the
// call's document, its list under that key empty and the reason under "error". Returns 1.
int RefuseCall(const std::string& reason, const std::string& listKey, std::ostream& out, std::ostream& err);

// What the command line tells about one mailbox: the window's status lines and what went
// wrong as text, and the same as one JSON object for the call's document.
class RunReport final : public InputReport {
public:
    static constexpr size_t kNamesShown = 20;

    RunReport(std::string mailbox, std::string folder, const CliOptions& options, ProgressBar& bar, std::ostream& out,
        std::ostream& err);

    void PhaseBegins(Phase phase, const RunCounts& counts);
    // `record` tells where the message went; null for mail_N.eml without any header read.
    void MessageEnded(const MessageReport& message, const MessageRecord* record);
    // `indexRows` are the messages' rows when the index was asked for.
    void Finished(const RunResult& result, const std::vector<IndexRow>& indexRows = {});
    // A file of the run besides the messages' could not be written: the run has failed.
    void OutputFailed(const std::string& text);
    // The one file that the mailboxes of a call share (a .pst) was closed: told, and under "file"
    // in the JSON, when it stands under its name; else `failure` told and under "fileError".
    void FileClosed(const std::string& path, const std::string& failure);
    // What the earlier run's record lists that was not removed, and that this run did not
    // write again under its name: a warning for each reason, and "kept" in the JSON.
    void EarlierKept(const std::vector<KeptFile>& kept, const std::vector<std::string>& written);
    // What --attachments saved, every attachment or folder that could not be written, and the
    // messages whose attachments were not all read.
    void AttachmentsSaved(const std::vector<SavedAttachments>& saved, const std::vector<AttachmentFailure>& failures,
        const std::vector<std::string>& limited);

    // What went up to an account: a status line, and `upload` under "upload" in the JSON.
    void Uploaded(const std::string& line, nlohmann::json upload);

    const std::string& Folder() const { return folder_; }

private:
    void ReportFailures(const RunResult& result);
    void ReportNotWritten();
    void ReportInputNotes(const RunResult& result);

    std::string folder_;
    std::vector<std::string> broken_;
    struct NotWritten {
        MessageReport message;
        std::string label;
        std::string file; // the mbox a message went into is one file for all of them
    };
    std::vector<NotWritten> notWritten_; // files not made or not written whole
    std::string cutShort_; // the message file that a stop cut off, if any
    bool recovering_ = false;
};

} // namespace vantrel
