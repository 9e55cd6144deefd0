#pragma once

#include "engine/file_api.h"
#include "output/message_record.h"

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

// Makes `path` (or, with Replace, empties it) and writes `bytes` into it. False, with the
// reason, when the file could not be made or not written whole.
bool WriteWholeFile(FileApi& files, const std::string& path, std::string_view bytes, OutputMode mode, FileError* error);

} // namespace vantrel
