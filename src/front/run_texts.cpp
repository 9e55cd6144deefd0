/*
 * Builds the wording for a run's progress and for its end. PhaseText serves while the run goes on;
 * FinalText picks the closing sentence from a WindowOutcome and leaves the details to OpenFailure,
 * WrittenText and KeptText. Counts go through Format, which has a fixed buffer, while names of
 * files and folders are joined on as strings. FileErrorText supplies the phrase for a system error
 * that other sentences embed.
 */
#include "front/run_texts.h"

#include "mail/mime_message.h"

#include <cstdio>

namespace vantrel {
namespace {

    std::string Format(const char* format, uint32_t first, uint32_t second = 0)
    {
        // Anything past 95 characters would be cut. The longest format here, in WrittenText, takes
        // 73 with two ten-digit numbers. Names have no such bound, so callers add them to the
        // result instead.
        char text[96];
        // snprintf ignores an argument that the format does not use, so a format with one number
        // can leave `second` at its default.
        std::snprintf(text, sizeof text, format, first, second);
        return text;
    }

} // namespace

std::string PhaseText(Phase phase, const RunCounts& counts, const std::string& mailbox)
{
    switch (phase) {
    case Phase::Scanning:
        return "Scanning " + mailbox + " ...";
    case Phase::Sorting:
        return Format("Sorting %u items...", counts.chunkCount);
    case Phase::Analizing:
        return Format("Analizing %u items...", counts.chunkCount);
    case Phase::Recovering:
        return Format("Recovering %u messages...", counts.headCount);
    }
    // Reached only by a value that is none of the phases above.
    return {};
}

std::string RecoveredText(uint32_t recovered, uint32_t heads)
{
    return Format("%u messages from %u has been successfully recovered.", recovered, heads);
}

std::string AttachmentsLimitedText(const std::string& files)
{
    // The numbers are the defaults of MimeLimits, so the sentence follows a change of those and
    // holds for messages read with them.
    constexpr MimeLimits kLimits;
    return "not all attachments were read of " + files + ": a message has more than " + std::to_string(kLimits.maxParts)
        + " parts, or parts nested more than " + std::to_string(kLimits.maxDepth)
        + " deep, and those past them stay only in its file";
}

std::string FileErrorText(FileError error)
{
    switch (error) {
    case FileError::None:
        return "no error";
    case FileError::NotFound:
        return "no such file";
    case FileError::IsFolder:
        return "is a folder, not a file";
    case FileError::NotRegularFile:
        return "not a regular file";
    case FileError::IsLink:
        return "is a link, which is never followed";
    case FileError::InUse:
        return "in use by another program";
    case FileError::NoPermission:
        return "permission denied";
    case FileError::ReadOnly:
        return "the file is read-only";
    case FileError::NoSpace:
        return "the disk is full";
    case FileError::NameTooLong:
        return "the name is too long";
    case FileError::Exists:
        return "a file of that name is there already, and is left as it is";
    case FileError::Io:
        return "the device failed to read or write";
    // Shares the last return with any value that has no case, so the result is never empty.
    case FileError::Other:
        break;
    }
    return "the system refused it";
}

namespace {

    std::string OpenFailure(FileError error)
    {
        // Worded to follow "could not be opened: " with the mailbox as its subject; an error
        // without a wording here falls back to FileErrorText.
        switch (error) {
        case FileError::InUse:
            return "it is in use by another program";
        case FileError::NotFound:
            return "it does not exist";
        case FileError::IsFolder:
            return "it is a folder";
        case FileError::NoPermission:
            return "permission denied";
        case FileError::Io:
            return "the device failed to read it";
        default:
            return FileErrorText(error);
        }
    }

    // Said only when the earlier run's record lists files that could not be told to be its own.
    std::string KeptText(const WindowOutcome& outcome)
    {
        // An empty result lets WrittenText append this without a test. The other texts start with
        // a space because they follow a finished sentence.
        if (outcome.keptCount == 0) {
            return {};
        }
        return outcome.keptCount == 1
            ? std::string(" 1 file of the earlier run was left where it is.")
            : Format(" %u files of the earlier run were left where they are.", outcome.keptCount);
    }

    std::string WrittenText(const WindowOutcome& outcome)
    {
        const RunResult& result = outcome.result;
        uint32_t notWritten = result.failedCount + result.unwrittenCount;
        // One unwritten message is enough for this sentence, which leaves out "successfully" and
        // any word of a changed mailbox. With 10 heads, 7 recovered, 1 failed and 2 unwritten, it
        // says 7 from 10 and 3 not written, with the single writeError as the reason for all
        // three.
        if (notWritten != 0) {
            return Format("%u messages from %u has been recovered into ", result.recoveredCount, result.headCount)
                + outcome.folderName + Format("; %u could not be written: ", notWritten)
                + FileErrorText(outcome.writeError) + "." + KeptText(outcome);
        }
        std::string text = Format("%u messages from %u has been successfully recovered into ", result.recoveredCount,
                               result.headCount)
            + outcome.folderName;
        return text + (result.mailboxChanged ? ", but the mailbox changed during the run." : ".") + KeptText(outcome);
    }

} // namespace

std::string FinalText(const WindowOutcome& outcome)
{
    // The order of the tests decides what is told: a run that could not start comes before a
    // folder problem, and that before any count. Other statuses go on to the tests below.
    switch (outcome.result.status) {
    case RunStatus::NoMemory:
        return kNoMemoryText;
    case RunStatus::CannotOpen:
        return outcome.mailboxName + " could not be opened: " + OpenFailure(outcome.result.openError) + ".";
    case RunStatus::NotMailbox:
        return outcome.mailboxName + " is not an Outlook Express mailbox file.";
    default:
        break;
    }
    // Replaces the whole sentence, so no counts are shown beside a folder problem.
    if (!outcome.folderProblem.empty()) {
        return outcome.folderProblem;
    }
    if (outcome.result.headCount == 0) {
        return RecoveredText(0, 0); // nothing to write, so no folder was made
    }
    return WrittenText(outcome);
}

std::string Grouped(uint64_t value)
{
    std::string digits = std::to_string(value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits from there to the end number a multiple of
        // three: 1234567 gets one at i = 1 and i = 4, giving 1,234,567. The test of i keeps 123456
        // from starting with a comma.
        if (i != 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

const char* Agreeing(uint64_t count, const char* one, const char* many)
{
    // Zero takes the plural. The result is one of the two pointers passed in, so it lives as long
    // as that text does.
    return count == 1 ? one : many;
}

} // namespace vantrel
