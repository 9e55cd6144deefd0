/*
 * Turns the events of one mailbox's run into status lines, warnings and errors, and the same facts
 * into json_. While the run goes on, PhaseBegins and MessageEnded mostly collect: which phase was
 * reached, which chains broke, which files failed. Finished then reads what was collected, so it
 * has to come after them. The text names at most kNamesShown items of a long list and counts the
 * rest, while the JSON lists them all. Whatever makes the run a failure sets failed_, and nothing
 * here clears it again.
 */
#include "cli/run_report.h"
#include "front/output_texts.h"

#include "cli/json_text.h"
#include "cli/progress_bar.h"
#include "engine/dbx_format.h"
#include "engine/eml_sink.h"
#include "front/run_texts.h"
#include "output/output_folder.h"

#include <algorithm>
#include <ostream>

namespace vantrel {
namespace {

    // "mail_1.eml, mail_4.eml and 3 more"
    std::string Names(const std::vector<std::string>& indexes, size_t shown)
    {
        // With 23 names and `shown` at 20, this gives twenty names and " and 3 more"; an empty
        // list gives an empty text.
        std::string names;
        size_t count = std::min(indexes.size(), shown);
        for (size_t i = 0; i < count; ++i) {
            names += (i == 0 ? "" : ", ") + indexes[i];
        }
        if (indexes.size() > count) {
            names += " and " + std::to_string(indexes.size() - count) + " more";
        }
        return names;
    }

    // Noun and verb follow each count by itself: 5 chunks in 1 loop give "5 chunks lie in 1 chain
    // that comes back on itself with no first chunk", then what became of them.
    std::string LoopsText(uint32_t loops, uint32_t chunks, bool written)
    {
        std::string text = Grouped(chunks) + (chunks == 1 ? " chunk lies" : " chunks lie") + " in " + Grouped(loops)
            + (loops == 1 ? " chain that comes back on itself" : " chains that come back on themselves")
            + " with no first chunk";
        return text + (written ? "; written as incomplete messages after the others." : "; --loops writes them.");
    }

    std::string NotWrittenText(const MessageReport& message)
    {
        // Meant for the two outcomes that MessageEnded collects; anything but CannotCreate reads
        // as a failed write.
        std::string what
            = message.outcome == MessageOutcome::CannotCreate ? "could not be created: " : "could not be written: ";
        return what + FileErrorText(message.error);
    }

    nlohmann::json FailureJson(const MessageReport& message, const std::string& label)
    {
        return { { "file", label }, { "outcome", OutcomeName(message.outcome) },
            { "reason", FileErrorText(message.error) }, { "bytes", message.bytes } };
    }

    nlohmann::json IndexJson(const std::vector<IndexRow>& rows)
    {
        // Made an array explicitly, so that no rows give [] in the document and not null.
        nlohmann::json list = nlohmann::json::array();
        for (const IndexRow& row : rows) {
            list.push_back(
                { { "file", row.file }, { "date", row.date }, { "from", row.from }, { "subject", row.subject },
                    { "messageId", row.messageId }, { "bytes", row.bytes }, { "outcome", row.outcome } });
        }
        return list;
    }

} // namespace

int RefuseCall(const std::string& reason, const std::string& listKey, std::ostream& out, std::ostream& err)
{
    err << "vantrel-cli: " << TerminalText(reason) << '\n' << std::flush;
    if (!listKey.empty()) {
        nlohmann::json document { { listKey, nlohmann::json::array() }, { "error", reason } };
        // The reason may quote a path that is not valid UTF-8; with `replace` such bytes become a
        // replacement character, where the default handler would throw.
        out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
    }
    return kExitFailed;
}

RunReport::RunReport(std::string mailbox, std::string folder, const CliOptions& options, ProgressBar& bar,
    std::ostream& out, std::ostream& err)
    : InputReport(std::move(mailbox), options, bar, out, err)
    , folder_(std::move(folder))
{
    // A dry run writes nothing, so its JSON names no folder.
    if (!options_.dryRun) {
        PutPath(json_, "folder", folder_);
    }
}

void RunReport::OutputFailed(const std::string& text)
{
    Error(text);
    failed_ = true;
}

void RunReport::FileClosed(const std::string& path, const std::string& failure)
{
    // An empty `failure` means success. Otherwise the text goes under "fileError", and "file" is
    // left out, so a reader can tell the two cases by the key.
    if (failure.empty()) {
        PutPath(json_, "file", path);
        Line("Written to " + path);
        return;
    }
    json_["fileError"] = failure;
    OutputFailed(failure);
}

void RunReport::Uploaded(const std::string& line, nlohmann::json upload)
{
    Line(line);
    json_["upload"] = std::move(upload);
}

void RunReport::EarlierKept(const std::vector<KeptFile>& kept, const std::vector<std::string>& written)
{
    // A kept file whose name this run wrote again now holds this run's data, so it is no longer a
    // leftover. If a.eml and b.eml were kept and a.eml was written, only b.eml is reported.
    std::vector<KeptFile> left;
    for (const KeptFile& file : kept) {
        if (std::find(written.begin(), written.end(), file.name) == written.end()) {
            left.push_back(file);
        }
    }
    if (left.empty()) {
        return;
    }
    // A leftover is a warning only: it does not set failed_.
    for (const std::string& text : KeptTexts(folder_, left, kNamesShown)) {
        Warn(text);
    }
    nlohmann::json names = nlohmann::json::array();
    for (const KeptFile& file : left) {
        names.push_back(file.name);
    }
    json_["kept"] = names;
}

void RunReport::AttachmentsSaved(const std::vector<SavedAttachments>& saved,
    const std::vector<AttachmentFailure>& failures, const std::vector<std::string>& limited)
{
    nlohmann::json folders = nlohmann::json::array();
    size_t files = 0;
    for (const SavedAttachments& folder : saved) {
        folders.push_back({ { "folder", folder.folder }, { "files", folder.files } });
        files += folder.files.size();
    }
    nlohmann::json failed = nlohmann::json::array();
    for (size_t i = 0; i < failures.size(); ++i) {
        const AttachmentFailure& failure = failures[i];
        failed.push_back({ { "file", failure.file }, { "reason", FileErrorText(failure.error) } });
        // Every failure goes into the JSON, but only the first kNamesShown get a line. With 23
        // failures that is twenty lines, then "and 3 more attachments could not be written".
        if (i < kNamesShown) {
            Error(folder_ + "/" + failure.file + ": could not be written: " + FileErrorText(failure.error));
        }
    }
    if (failures.size() > kNamesShown) {
        size_t more = failures.size() - kNamesShown;
        Error("and " + std::to_string(more) + Agreeing(more, " more attachment", " more attachments")
            + " could not be written");
    }
    json_["attachments"] = { { "saved", folders }, { "failed", failed }, { "notAllRead", limited } };
    Line("Attachments: " + std::to_string(files) + Agreeing(files, " file", " files") + " saved in "
        + std::to_string(saved.size()) + Agreeing(saved.size(), " folder.", " folders."));
    // Attachments not all read are told as a warning and leave failed_ alone, unlike those that
    // could not be written.
    if (!limited.empty()) {
        Warn(AttachmentsLimitedText(Names(limited, kNamesShown)));
    }
    failed_ = failed_ || !failures.empty();
}

void RunReport::PhaseBegins(Phase phase, const RunCounts& counts)
{
    // Finished needs this to tell a stop before the first message from one during the writing.
    recovering_ = phase == Phase::Recovering;
    Line(PhaseText(phase, counts, input_));
}

void RunReport::MessageEnded(const MessageReport& message, const MessageRecord* record)
{
    // Without a record the name is derived from the index. `label` names the message and `file`
    // the file it went into; the two differ where many messages share one file.
    std::string label = record != nullptr ? record->label : MessageFileName(message.index);
    std::string file = record != nullptr ? record->file : label;
    if (LeftAFile(message) && message.outcome == MessageOutcome::Stopped) {
        cutShort_ = label;
    }
    // A broken chain is only listed as incomplete and does not fail the run. A file that could not
    // be made or written does, through notWritten_ in ReportFailures.
    if (message.outcome == MessageOutcome::ChainBroken) {
        broken_.push_back(label);
    } else if (message.outcome == MessageOutcome::CannotCreate || message.outcome == MessageOutcome::WriteFailed) {
        notWritten_.push_back({ message, label, file });
    }
}

// The order matters: the facts known for any run and the input notes come first, since an early
// stop and a dry run both return before the rest. Keys such as "recovered", "incomplete" and
// "failed" are therefore absent from the JSON in those two cases.
void RunReport::Finished(const RunResult& result, const std::vector<IndexRow>& indexRows)
{
    json_.update({ { "dryRun", options_.dryRun }, { "fileSize", result.fileSize }, { "chunks", result.chunkCount },
        { "heads", result.headCount }, { "tablesFull", result.tablesFull }, { "mailboxChanged", result.mailboxChanged },
        { "stopped", result.status == RunStatus::Stopped } });
    ReportInputNotes(result);
    // Once recovering has begun, a stop goes on to the full report below, because messages may
    // already have been written.
    if (result.status == RunStatus::Stopped && !recovering_) {
        Error(input_ + ": interrupted before any message was written");
        failed_ = true;
        return;
    }
    if (options_.dryRun) {
        Line(std::to_string(result.headCount) + Agreeing(result.headCount, " message", " messages")
            + " found; nothing written (dry run).");
        return;
    }
    // Parentheses, not braces: with braces the JSON library may take the vector as the single
    // element of a new array.
    nlohmann::json broken(broken_);
    json_.update(
        { { "recovered", result.recoveredCount }, { "incomplete", broken }, { "unwritten", result.unwrittenCount } });
    if (options_.index) {
        json_["index"] = IndexJson(indexRows);
    }
    Line(RecoveredText(result.recoveredCount, result.headCount));
    if (!broken_.empty()) {
        Line("Incomplete: " + Names(broken_, kNamesShown));
    }
    // Told here only when the call has several mailboxes, where each needs its own folder named.
    if (options_.mailboxes.size() > 1) {
        Line("Written to " + folder_);
    }
    ReportFailures(result);
}

void RunReport::ReportInputNotes(const RunResult& result)
{
    if (result.tablesFull) {
        Warn("more chunks than the tables hold; the scan stopped recording at " + Grouped(CDbx::kChunkCapacity));
    }
    if (result.fileSize >= kSeekLimit) {
        Warn("only the first 2 GiB were scanned; the file holds " + Grouped(result.fileSize) + " bytes");
    }
    if (result.loopCount != 0) {
        // "written" is true only when the loops were asked for and this is no dry run, so the JSON
        // and the line below agree.
        json_["loops"] = { { "count", result.loopCount }, { "chunks", result.loopChunkCount },
            { "written", options_.loops && !options_.dryRun } };
        Line(LoopsText(result.loopCount, result.loopChunkCount, options_.loops && !options_.dryRun));
    }
    if (result.mailboxChanged) {
        Warn("the mailbox changed during the run (another program wrote to it); the messages may not match it");
        // Full tables and an oversized file only warn; a changed mailbox also fails the run, even
        // a dry one.
        failed_ = true;
    }
}

// Each message file that failed is named; an mbox that failed is named once, with the count
// of its messages that failed with it.
void RunReport::ReportNotWritten()
{
    // Both formats put all messages into one file, so several failures have one cause: the line
    // takes file and reason from the first. A single failure falls through and is named by its
    // label.
    bool oneFile = options_.format == OutputFormat::Mbox || options_.format == OutputFormat::Pst;
    if (oneFile && notWritten_.size() > 1) {
        const NotWritten& first = notWritten_.front();
        Error(folder_ + "/" + first.file + ": " + NotWrittenText(first.message) + " ("
            + std::to_string(notWritten_.size()) + " messages not written)");
        return;
    }
    for (size_t i = 0; i < notWritten_.size() && i < kNamesShown; ++i) {
        Error(folder_ + "/" + notWritten_[i].label + ": " + NotWrittenText(notWritten_[i].message));
    }
    // With 21 failures, twenty are named and the last line reads "and 1 more message file could
    // not be written".
    if (notWritten_.size() > kNamesShown) {
        size_t more = notWritten_.size() - kNamesShown;
        Error("and " + std::to_string(more) + Agreeing(more, " more message file", " more message files")
            + " could not be written");
    }
}

void RunReport::ReportFailures(const RunResult& result)
{
    // Filled for every failure before the shortened text goes out, and stored even when empty, so
    // "failed" is there for any run that gets this far.
    nlohmann::json failures = nlohmann::json::array();
    for (const NotWritten& failure : notWritten_) {
        failures.push_back(FailureJson(failure.message, failure.label));
    }
    json_["failed"] = failures;
    ReportNotWritten();
    if (!cutShort_.empty()) {
        Error(folder_ + "/" + cutShort_ + ": cut short by the interruption");
    }
    if (result.unwrittenCount != 0) {
        // The count covers messages left unwritten, and the run's status picks the cause: 3 of
        // them after a stop read "3 messages were not written: the run was interrupted".
        std::string why = result.status == RunStatus::Stopped ? "the run was interrupted" : "the disk is full";
        Error(input_ + ": " + std::to_string(result.unwrittenCount)
            + Agreeing(result.unwrittenCount, " message was", " messages were") + " not written: " + why);
    }
    // An earlier failure is kept by the first term. A stop fails the run even if no message was
    // lost.
    failed_ = failed_ || !notWritten_.empty() || result.unwrittenCount != 0 || result.status == RunStatus::Stopped;
}

} // namespace vantrel
