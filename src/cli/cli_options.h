#pragma once

#include "output/mailbox_output.h"

#include <string>
#include <vector>

namespace vantrel {

struct CliOptions {
    std::string outputFolder = ".";
    bool outputGiven = false; // -o was given; else each mailbox gets a folder named after it
    bool quiet = false; // errors and, when asked for, JSON only
    bool noProgress = false; // no progress bar, whatever standard error is
    bool dryRun = false;
    bool json = false;
    bool overwrite = false; // replace what an earlier run left in an output folder
    bool force = false; // scan a file that lacks the mailbox signature too
    bool loops = false; // also write the loops of chunks that no first chunk leads into
    NameStyle names = NameStyle::Number;
    OutputFormat format = OutputFormat::Eml;
    bool times = true; // message files dated by their Date: headers
    bool index = false; // an index.csv per mailbox
    bool attachments = false; // each message's attachments beside its .eml
    bool recursive = false; // a folder given as input: its sub-folders too
    bool maildirPlus = false; // with Maildir: one Maildir++ root, a subfolder per mailbox
    std::vector<std::string> mailboxes;
    // --carve: the inputs are images to carve mailboxes out of.
    bool carve = false;
    uint64_t carveMemory = 512ull << 20;
    uint32_t carveAlign = 512;
    bool carveAll = false;
    // --imap: the messages go up to an account. No secret is ever held here, only where to read it.
    std::string imapUrl;
    std::string imapUser;
    std::string passwordFile;
    std::string tokenFile;
    std::string caFile;
    bool allowPlaintext = false;
    bool imapSeen = false;
    bool imapSkipIncomplete = false;
};

// The least --memory that the carve's tables can sort in.
inline constexpr uint64_t kLeastCarveMemory = 1ull << 20;

// Exit codes of vantrel-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // some mailbox, folder or message file could not be used or written
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSignalBase = 128; // + the signal that stopped the run: 130, 143

} // namespace vantrel
