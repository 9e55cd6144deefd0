/*
 * Saves chosen messages into a folder, and single blocks of bytes as new files. SaveMessages
 * checks and prepares the destination, then reads each message whole into a buffer and passes it
 * to the destination's sink, reporting every row's outcome back, even that of a row it skipped.
 * After the last row it ends the mailbox, finishes the record if something was written, and puts
 * the result into one sentence. SaveNewFile works on its own, without a destination.
 */
#include "viewer/message_saving.h"

#include "front/run_texts.h"
#include "output/folder_destination.h"

namespace vantrel {
namespace {

    // Takes the file name without folder and last extension: "mail/Inbox.dbx" gives "Inbox". Both
    // kinds of slash count as separators, and a name whose only dot comes first, such as ".mail",
    // stays whole.
    std::string StemOf(const std::string& path)
    {
        size_t slash = path.find_last_of("/\\");
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        size_t dot = name.find_last_of('.');
        return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    }

    // One message handed to the output as the engine hands it: begun, its bytes, ended.
    MessageReport WriteOne(MessageSink& sink, MessageSource& source, const MessageRow& row, std::string* bytes)
    {
        MessageReport report { row.index, row.head };
        bool whole = source.Read(row.head, bytes);
        // A broken chain is no reason to stop: the bytes read before the break are still written,
        // and the outcome tells of the loss.
        report.outcome = whole ? MessageOutcome::Complete : MessageOutcome::ChainBroken;
        if (!sink.Begin(row.index, row.head, &report.error)) {
            report.outcome = MessageOutcome::CannotCreate;
            return report;
        }
        for (size_t done = 0; done < bytes->size();) {
            // Hands over at most 1 MiB at a time, which also keeps the count within 32 bits. A
            // message of 2,500,000 bytes goes as two pieces of 1,048,576 and one of 402,848.
            auto count = static_cast<uint32_t>(std::min<size_t>(bytes->size() - done, 1u << 20));
            if (!sink.Append(reinterpret_cast<const unsigned char*>(bytes->data() + done), count, &report.error)) {
                report.outcome = MessageOutcome::WriteFailed;
                // Leaves the loop but not the function, since a message that was begun must still
                // be ended below.
                break;
            }
            done += count;
        }
        EndMessage(sink, &report);
        return report;
    }

    // Why the folder cannot take a Save, in words.
    std::string RefusalOf(const DestinationProblem& problem)
    {
        if (problem.fault == DestinationFault::FolderUnusable) {
            return "the folder could not be made: " + FileErrorText(problem.error);
        }
        return problem.name + " could not be used: " + FileErrorText(problem.error);
    }

    bool WriteAll(FileApi& files, FileHandle file, std::string_view bytes, FileError* error)
    {
        for (size_t done = 0; done < bytes.size();) {
            auto count = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 20));
            uint32_t written = 0;
            if (!files.Write(file, bytes.data() + done, count, &written, error)) {
                return false;
            }
            // Moves on by what was written rather than by what was asked for, so a short write
            // continues where it stopped.
            done += written;
        }
        return true;
    }

} // namespace

SaveOutcome SaveMessages(FileApi& files, MessageSource& source, const std::string& mailboxPath,
    const std::vector<const MessageRow*>& rows, const SaveChoice& choice)
{
    SaveOutcome outcome;
    FolderDestination destination(files, choice.folder, FolderForm { choice.format, choice.names, true, false, false });
    MailboxEntry mailbox { mailboxPath, StemOf(mailboxPath), {}, {} };
    DestinationProblem refused = destination.Check(mailbox, EarlierRule::AddTo);
    // Prepare runs only if Check found no problem; otherwise the first problem is kept.
    refused = refused ? refused : destination.Prepare(mailbox, EarlierRule::AddTo);
    if (refused) {
        outcome.text = "Nothing saved: " + RefusalOf(refused) + ".";
        return outcome;
    }
    std::string bytes;
    uint32_t failed = 0;
    FileError firstError = FileError::None;
    bool full = false;
    for (const MessageRow* row : rows) {
        // Once the disk is full, no later message is begun: it would only leave an empty file.
        MessageReport report { row->index, row->head };
        // This outcome stands for rows skipped once the disk is full; WriteOne replaces it for the
        // others.
        report.outcome = MessageOutcome::OutputFull;
        if (!full) {
            report = WriteOne(destination.Sink(), source, *row, &bytes);
        }
        // Once set, this stays set for all later rows.
        full = full || report.error == FileError::NoSpace;
        destination.MessageEnded(report);
        // A message cut short by a broken chain counts as saved, because what could be read of it
        // was stored.
        bool stored = report.outcome == MessageOutcome::Complete || report.outcome == MessageOutcome::ChainBroken;
        outcome.saved += stored ? 1 : 0;
        failed += stored ? 0 : 1;
        // Keeps the first error for the closing sentence. On a full disk it takes NoSpace, as a
        // skipped row brings no error of its own.
        firstError = firstError == FileError::None ? (full ? FileError::NoSpace : report.error) : firstError;
    }
    DestinationProblem unfinished = destination.EndMailbox(failed == 0);
    // A Save that wrote nothing leaves no record.
    DestinationProblem unrecorded = destination.Notes().written.empty() ? DestinationProblem {} : destination.Finish();
    outcome.ok = failed == 0 && !unfinished && !unrecorded;
    outcome.text = Grouped(outcome.saved) + (outcome.saved == 1 ? " message saved" : " messages saved");
    // One reason is given, and failed messages go before a mailbox or record that could not be
    // completed.
    if (failed != 0) {
        outcome.text += "; " + Grouped(failed) + " could not be saved: " + FileErrorText(firstError);
    } else if (unfinished) {
        outcome.text += "; " + unfinished.name + " could not be written: " + FileErrorText(unfinished.error);
    } else if (unrecorded) {
        outcome.text += "; the folder's record, " + unrecorded.name
            + ", could not be written: " + FileErrorText(unrecorded.error);
    }
    return outcome;
}

std::string SaveNewFile(
    FileApi& files, const std::string& folder, const std::string& name, std::string_view bytes, FileError* error)
{
    size_t dot = name.find_last_of('.');
    std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    // Equal sizes mean that no extension was split off. "photo.jpg" becomes "photo (2).jpg", while
    // ".mail" becomes ".mail (2)".
    std::string extension = base.size() == name.size() ? std::string() : name.substr(dot);
    for (int n = 1; n <= 1000; ++n) {
        std::string candidate = n == 1 ? name : base + " (" + std::to_string(n) + ")" + extension;
        std::string path = JoinPath(folder, candidate);
        // CreateNew refuses a taken name in the same step that makes the file, so no separate
        // check can go stale in between. Just that refusal leads to the next number; another error
        // ends the attempt.
        FileHandle file = files.OpenOutput(path, OutputMode::CreateNew, error);
        if (file == kInvalidHandle) {
            if (*error == FileError::Exists) {
                continue;
            }
            return {};
        }
        bool whole = WriteAll(files, file, bytes, error);
        files.Close(file);
        if (whole) {
            return candidate;
        }
        files.Remove(path); // made just now: no cut file stays under the name
        return {};
    }
    // Reached when all 1000 names are taken; `*error` then still says Exists.
    return {};
}

} // namespace vantrel
