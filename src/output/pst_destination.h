#pragma once

#include "output/destination.h"
#include "output/output_folder.h"
#include "output/pst_file.h"
#include "output/pst_sink.h"
#include "pst/pst_writer.h"

#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

namespace vantrel {

// One Outlook data file, "<folder>/<stem>.pst", that takes every mailbox of a run as a folder
// of its own under the top of the personal folders (a place inside a store flattened into the
// name: "Archive - 2003 - Inbox", as the writer makes one level of folders). It is written under
// a name of its own beside the final one, and Close gives it the final name only when the run
// ended whole: after a stop or a failed write nothing stays under either name. The record
// vantrel-run.json beside it lists it with its identity, so that a later run with --overwrite
// replaces it (the new file whole first); a .pst that no record of ours lists is never replaced.
class PstDestination final : public IDestination {
public:
    PstDestination(FileApi& files, std::string folder, std::string stem, std::stop_token stop = {});
    ~PstDestination() override;

    DestinationProblem Check(const MailboxEntry& mailbox, EarlierRule rule) override;
    DestinationProblem Prepare(const MailboxEntry& mailbox, EarlierRule rule) override;
    MessageSink& Sink() override { return *sink_; }
    const MessageRecord* MessageEnded(const MessageReport& message) override;
    DestinationProblem EndMailbox(bool whole) override;
    // The record waits for Close: it lists the .pst only once it stands under its name.
    DestinationProblem Finish() override { return {}; }
    DestinationProblem Close() override;
    const DestinationNotes& Notes() const override { return notes_; }

    // The folder a mailbox gets in the file: its place's steps and its stem, joined by " - ".
    static std::string FolderName(const std::string& place, const std::string& stem);

private:
    DestinationProblem CheckEarlierRun(EarlierRule rule);
    DestinationProblem Begin();
    // A folder name that no other folder of the file has, case folded.
    std::string UniqueFolder(const std::string& name);
    DestinationProblem Complete();

    FileApi& files_;
    std::string folder_;
    std::string name_; // "<stem>.pst"
    std::stop_token stop_;
    bool begun_ = false;
    bool closed_ = false;
    DestinationProblem closing_;
    EarlierRun earlier_;
    EarlierRule rule_ = EarlierRule::Refuse;
    std::optional<FileIdentity> replacing_; // the earlier run's .pst under our name
    std::string lastMailbox_;
    RunManifest manifest_;
    std::unique_ptr<PstFile> file_;
    std::unique_ptr<pst::PstWriter> writer_;
    std::unique_ptr<PstSink> sink_;
    std::set<std::string> folderKeys_;
    FileError failure_ = FileError::None; // the first failed write; the file is lost then
    DestinationNotes notes_;
};

} // namespace vantrel
