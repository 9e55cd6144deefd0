#pragma once

#include "engine/file_api.h"
#include "engine/run_observer.h"
#include "output/message_record.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

// One message as the index lists it; text is UTF-8.
struct IndexRow {
    std::string file;
    std::string date; // ISO 8601 UTC, or empty
    std::string from;
    std::string subject;
    std::string messageId;
    uint64_t bytes = 0;
    std::string outcome;
};

// The index's name: index.csv in a mailbox's own folder, "<mailbox>.index.csv" beside an mbox.
std::string IndexFileName(const std::string& mboxStem);

IndexRow MakeIndexRow(const MessageRecord& record, uint64_t bytes, std::string outcome);

// The whole index: the UTF-8 byte-order mark, its header row, then one RFC 4180 row per
// message, its cells neutralised for spreadsheets (CsvCell).
std::string IndexCsv(std::span<const IndexRow> rows);

// Makes `path` (with Replace, to take the place of a file there) and writes `bytes` into it,
// whole or not at all: a file that could not be written whole is taken away, and a file it was
// to replace stays as it was. False, with the reason, when it was not written. `identity`, when
// given, gets the new file's.
bool WriteWholeFile(FileApi& files, const std::string& path, std::string_view bytes, OutputMode mode, FileError* error,
    std::optional<FileIdentity>* identity = nullptr);

// Writes `bytes` into `file`, just made as `path` by OpenOutput, and closes it as WriteWholeFile does.
bool WriteAndFinish(FileApi& files, FileHandle file, const std::string& path, std::string_view bytes, FileError* error);

// How a message ended, in a word or two: "complete", "chain broken", "write failed", ...
std::string OutcomeName(MessageOutcome outcome);

} // namespace vantrel
