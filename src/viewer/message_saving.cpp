#include "viewer/message_saving.h"

#include "front/run_texts.h"
#include "output/index_file.h"
#include "output/output_folder.h"

namespace vantrel {
namespace {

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
        report.outcome = whole ? MessageOutcome::Complete : MessageOutcome::ChainBroken;
        if (!sink.Begin(row.index, row.head, &report.error)) {
            report.outcome = MessageOutcome::CannotCreate;
            return report;
        }
        for (size_t done = 0; done < bytes->size();) {
            auto count = static_cast<uint32_t>(std::min<size_t>(bytes->size() - done, 1u << 20));
            if (!sink.Append(reinterpret_cast<const unsigned char*>(bytes->data() + done), count, &report.error)) {
                report.outcome = MessageOutcome::WriteFailed;
                break;
            }
            done += count;
        }
        EndMessage(sink, &report);
        return report;
    }

    bool NoteInRecord(FileApi& files, const SaveChoice& choice, const std::string& mailboxPath,
        const std::vector<std::string>& written, FileError* error)
    {
        EarlierRun earlier = FindEarlierRun(files, choice.folder);
        if (earlier.recordInTheWay != FileError::None) {
            *error = earlier.recordInTheWay;
            return false;
        }
        RunManifest manifest = earlier.hasManifest ? earlier.manifest : RunManifest {};
        if (manifest.mailbox.find(mailboxPath) == std::string::npos) {
            manifest.mailbox = manifest.mailbox.empty() ? mailboxPath : manifest.mailbox + "; " + mailboxPath;
        }
        manifest.finished = NowUtc();
        manifest.files.insert(manifest.files.end(), written.begin(), written.end());
        return WriteManifest(files, choice.folder, manifest, error);
    }

    // Why the folder cannot take a Save, in words; empty when it can. A record that this program
    // did not write (or no longer the file it wrote) is the user's: never replaced nor added to.
    std::string FolderRefusal(FileApi& files, const std::string& folder)
    {
        if (FileError error = FileError::None; !MakeFolders(files, folder, &error)) {
            return "the folder could not be made: " + FileErrorText(error);
        }
        EarlierRun earlier = FindEarlierRun(files, folder);
        FileIdentity there;
        bool ours = !earlier.hasManifest
            || (earlier.recordIdentity && files.IdentityAt(JoinPath(folder, kManifestName), &there)
                && there == *earlier.recordIdentity);
        if (earlier.recordInTheWay != FileError::None || !ours) {
            return std::string("the folder holds ") + kManifestName + ", which this program did not write";
        }
        return {};
    }

    // A message whose file was made but took no byte leaves no empty file: it counts as not made.
    void TakeBackEmpty(FileApi& files, MailboxOutput& output, const SaveChoice& choice, MessageReport* report)
    {
        FileIdentity made;
        if (choice.format != OutputFormat::Eml || report->outcome != MessageOutcome::WriteFailed || report->bytes != 0
            || !output.Sink().MadeFile(&made)) {
            return;
        }
        const MessageRecord* record = output.Record();
        std::string name = record != nullptr ? record->file : MessageFileName(report->index);
        if (files.RemoveIfSame(JoinPath(choice.folder, name), made) == Removal::Removed) {
            report->outcome = MessageOutcome::CannotCreate;
        }
    }

    bool WriteAll(FileApi& files, FileHandle file, std::string_view bytes, FileError* error)
    {
        for (size_t done = 0; done < bytes.size();) {
            auto count = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 20));
            uint32_t written = 0;
            if (!files.Write(file, bytes.data() + done, count, &written, error)) {
                return false;
            }
            done += written;
        }
        return true;
    }

} // namespace

SaveOutcome SaveMessages(FileApi& files, MessageSource& source, const std::string& mailboxPath,
    const std::vector<const MessageRow*>& rows, const SaveChoice& choice)
{
    SaveOutcome outcome;
    if (std::string refusal = FolderRefusal(files, choice.folder); !refusal.empty()) {
        outcome.text = "Nothing saved: " + refusal + ".";
        return outcome;
    }
    MailboxOutput output(files, OutputPlan { choice.folder, StemOf(mailboxPath), choice.format, choice.names });
    std::string bytes;
    uint32_t failed = 0;
    FileError firstError = FileError::None;
    bool full = false;
    for (const MessageRow* row : rows) {
        // Once the disk is full, no later message is begun: it would only leave an empty file.
        MessageReport report { row->index, row->head };
        report.outcome = MessageOutcome::OutputFull;
        if (!full) {
            report = WriteOne(output.Sink(), source, *row, &bytes);
        }
        full = full || report.error == FileError::NoSpace;
        TakeBackEmpty(files, output, choice, &report);
        output.MessageEnded(report);
        bool stored = report.outcome == MessageOutcome::Complete || report.outcome == MessageOutcome::ChainBroken;
        outcome.saved += stored ? 1 : 0;
        failed += stored ? 0 : 1;
        firstError = firstError == FileError::None ? (full ? FileError::NoSpace : report.error) : firstError;
    }
    FileError recordError = FileError::None;
    bool recorded
        = output.Written().empty() || NoteInRecord(files, choice, mailboxPath, output.Written(), &recordError);
    outcome.ok = failed == 0 && recorded;
    outcome.text = Grouped(outcome.saved) + (outcome.saved == 1 ? " message saved" : " messages saved");
    if (failed != 0) {
        outcome.text += "; " + Grouped(failed) + " could not be saved: " + FileErrorText(firstError);
    } else if (!recorded) {
        outcome.text += "; the folder's record, " + std::string(kManifestName)
            + ", could not be written: " + FileErrorText(recordError);
    }
    return outcome;
}

std::string SaveNewFile(
    FileApi& files, const std::string& folder, const std::string& name, std::string_view bytes, FileError* error)
{
    size_t dot = name.find_last_of('.');
    std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string extension = base.size() == name.size() ? std::string() : name.substr(dot);
    for (int n = 1; n <= 1000; ++n) {
        std::string candidate = n == 1 ? name : base + " (" + std::to_string(n) + ")" + extension;
        std::string path = JoinPath(folder, candidate);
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
    return {};
}

} // namespace vantrel
