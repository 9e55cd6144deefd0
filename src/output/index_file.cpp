/*
 * Builds the CSV index of messages and writes byte strings to disk as whole files. MakeIndexRow
 * flattens a message's record into a row, and IndexCsv turns the rows into one text in memory.
 * WriteWholeFile opens the output and passes the handle to WriteAndFinish, which either finishes
 * or discards it.
 */
#include "output/index_file.h"

#include "mail/csv_row.h"
#include "mail/mail_date.h"

#include <algorithm>
#include <array>

namespace vantrel {

std::string IndexFileName(const std::string& mboxStem)
{
    return mboxStem.empty() ? "index.csv" : mboxStem + ".index.csv";
}

IndexRow MakeIndexRow(const MessageRecord& record, uint64_t bytes, std::string outcome)
{
    const HeaderFields& fields = record.fields;
    return { record.label, fields.date ? IsoUtc(*fields.date) : std::string(), fields.from, fields.subject,
        fields.messageId, bytes, std::move(outcome) };
}

std::string IndexCsv(std::span<const IndexRow> rows)
{
    std::string csv(kUtf8Bom);
    csv += kIndexHeaderRow;
    for (const IndexRow& row : rows) {
        // The order must match the columns of kIndexHeaderRow.
        std::array<std::string, 7> fields
            = { row.file, row.date, row.from, row.subject, row.messageId, std::to_string(row.bytes), row.outcome };
        csv += CsvRow(fields);
    }
    return csv;
}

bool WriteWholeFile(FileApi& files, const std::string& path, std::string_view bytes, OutputMode mode, FileError* error,
    std::optional<FileIdentity>* identity)
{
    FileHandle file = files.OpenOutput(path, mode, error);
    if (file == kInvalidHandle) {
        return false;
    }
    // Read while the handle is open, since WriteAndFinish gives it up. It is set before the bytes
    // are written, so it counts only if the call returns true.
    if (FileIdentity made; identity != nullptr && files.Identify(file, &made)) {
        *identity = made;
    }
    return WriteAndFinish(files, file, path, bytes, error);
}

bool WriteAndFinish(FileApi& files, FileHandle file, const std::string& path, std::string_view bytes, FileError* error)
{
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        // Pieces of at most 1 MiB keep the count within 32 bits: 2,500,000 bytes go as 1,048,576
        // twice and then 402,848. Empty input skips the loop and finishes an empty file.
        auto count = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 20));
        uint32_t written = 0;
        ok = files.Write(file, bytes.data() + done, count, &written, error);
        // A short write that reports no error is treated as a full disk.
        if (ok && written != count) {
            ok = false;
            *error = FileError::NoSpace;
        }
        done += written;
    }
    if (!ok) {
        files.Discard(file, path);
        return false;
    }
    return files.Finish(file, error);
}

std::string OutcomeName(MessageOutcome outcome)
{
    switch (outcome) {
    case MessageOutcome::Complete:
        return "complete";
    case MessageOutcome::ChainBroken:
        return "chain broken";
    case MessageOutcome::CannotCreate:
        return "cannot create";
    case MessageOutcome::WriteFailed:
        return "write failed";
    case MessageOutcome::OutputFull:
        return "output full";
    case MessageOutcome::Stopped:
        return "stopped";
    }
    // Reached only by a value outside the cases above.
    return {};
}

} // namespace vantrel
