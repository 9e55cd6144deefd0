#pragma once

#include "cli/cli_options.h"
#include "cli/mailbox_list.h"
#include "output/eml_writer.h"

#include <memory>

namespace vantrel {

// The writer that the options ask for. `recording` is null for the plain mail_N.eml writer,
// which names nothing but numbers and reads no header.
struct OutputChoice {
    std::unique_ptr<MessageSink> sink;
    RecordingSink* recording = nullptr;
    EmlWriter* eml = nullptr; // set when .eml files are dated
    std::string indexName; // empty unless --index
    OutputMode mode = OutputMode::CreateNew; // whether a file already there may be replaced
};

// The name of a file that the run would write over the mailbox itself (the mailbox lies in
// its output folder as Inbox.mbox with --format=mbox, as index.csv with --index, as
// mail_3.eml, ...), or empty. Such a run is refused: the mailbox is never written.
std::string OutputOverMailbox(const CliOptions& options, const MailboxTarget& target);

OutputChoice ChooseOutput(const CliOptions& options, const MailboxTarget& target, FileApi& files);

} // namespace vantrel
