#pragma once

#include "engine/file_api.h"
#include "engine/recovery_run.h"
#include "engine/run_observer.h"

#include "output/index_file.h"

#include <string>

namespace vantrel {

// The status line of a phase as it begins: "Scanning %s ...", "Sorting %u items...",
// "Analizing %u items...", "Recovering %u messages...".
std::string PhaseText(Phase phase, const RunCounts& counts, const std::string& mailbox);

// The last line of a run: "%u messages from %u has been successfully recovered."
std::string RecoveredText(uint32_t recovered, uint32_t heads);

// Why a file could not be used, in plain words: "in use by another program", ...
std::string FileErrorText(FileError error);

// Names the message files whose attachments were not all read, in a sentence.
std::string AttachmentsLimitedText(const std::string& files);

// What the window's last line is made of.
struct WindowOutcome {
    RunResult result;
    std::string mailboxName; // "Inbox.dbx"
    std::string folderName; // "Inbox": where the message files went, beside the mailbox
    FileError writeError = FileError::None; // the first reason a message file could not be written
    std::string folderProblem; // why the folder could not be made or cleared; empty when it could
    uint32_t keptCount = 0; // files of the earlier run that its record lists and that were not removed
};

// The window's last line: the count and the folder, or what went wrong.
std::string FinalText(const WindowOutcome& outcome);

// The status line when the engine's tables cannot be had.
inline constexpr const char* kNoMemoryText
    = "Not enough memory to start the recovery. Close other programs and press Scan again.";

// A count with a thousands separator: 32,792.
std::string Grouped(uint64_t value);

// The word that agrees with `count`: `one` for 1, else `many` ("1 file", "0 files", "2 files").
const char* Agreeing(uint64_t count, const char* one, const char* many);

} // namespace vantrel
