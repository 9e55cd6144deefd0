#pragma once

#include "engine/recovery_run.h"
#include "support/mailbox_builder.h"
#include "support/memory_files.h"

#include <string>
#include <vector>

namespace vantrel::testing {

inline const std::string kBox = "box.dbx";
inline const std::string kOut = "out";

// Keeps every message's report.
class ReportLog final : public RunObserver {
public:
    void MessageEnded(const MessageReport& report) override { reports.push_back(report); }
    std::vector<MessageReport> reports;
};

// A mailbox that holds `messages` in this order, each a chain of consecutive chunks.
inline MailboxBuilder MailboxOf(const std::vector<std::string>& messages)
{
    MailboxBuilder mailbox;
    size_t at = 1000;
    for (const std::string& message : messages) {
        size_t count = std::max<size_t>(1, (message.size() + 511) / 512);
        mailbox.Chain(Consecutive(at, count), message);
        at += count * kChunk;
    }
    return mailbox;
}

// Runs the whole recovery of `mailbox` (as box.dbx in `files`) into `sink`.
inline std::vector<MessageReport> RunInto(MemoryFiles& files, const MailboxBuilder& mailbox, MessageSink& sink)
{
    files.AddFile(kBox, mailbox.Bytes());
    ReportLog log;
    RecoveryRun(files).Run({ kBox, kOut }, log, sink);
    return log.reports;
}

// The names of the files in the output folder, sorted.
inline std::vector<std::string> OutputNames(const MemoryFiles& files)
{
    std::vector<std::string> names;
    for (const std::string& path : files.Paths()) {
        if (path.starts_with(kOut + "/")) {
            names.push_back(path.substr(kOut.size() + 1));
        }
    }
    return names;
}

inline std::string Text(const std::vector<unsigned char>* bytes)
{
    return bytes == nullptr ? std::string("<missing>") : std::string(bytes->begin(), bytes->end());
}

} // namespace vantrel::testing
