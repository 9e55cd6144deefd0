#pragma once

#include "imap/append_pipeline.h"
#include "imap/imap_account.h"
#include "imap/upload_record.h"

#include <chrono>
#include <functional>
#include <memory>

namespace vantrel {

struct UploadMessage {
    std::string key; // the same message gets the same key in every run of one mailbox
    std::string bytes; // as a .eml run writes them
    bool incomplete = false; // cut by a broken chain
};

enum class UploadResult { Uploaded, AlreadyThere, Refused, NotSent };

struct UploadOutcome {
    std::string key;
    UploadResult result = UploadResult::NotSent;
    uint64_t uid = 0;
    std::string serverText; // why the server refused it
};

struct UploadSettings {
    ImapAccount account;
    bool seen = false;
    int retries = 3; // new connections after one drops, before the run gives up
    std::chrono::milliseconds firstPause { 1000 }; // doubled before each further try
    size_t batchBytes = 8u << 20;
    size_t batchMessages = 32;
};

// Makes a new logged-in connection.
using ImapConnector = std::function<ImapError(std::unique_ptr<IImapTransport>*)>;

// Uploads one mailbox's messages into one folder, only adding, each message once across runs.
class ImapUploader {
public:
    ImapUploader(UploadSettings settings, ImapConnector connector, UploadRecord& record);

    // Connects, makes the folder where missing and selects it.
    ImapError Start();
    // Queues a message; a full batch goes up at once.
    ImapError Add(UploadMessage message);
    // Sends what is queued and waits for the answers; then logs out.
    ImapError Finish();

    const std::vector<UploadOutcome>& Outcomes() const { return outcomes_; }

private:
    struct Pending {
        UploadMessage message;
        size_t outcome;
    };

    ImapError Connect();
    // Of the UIDs found by date and size, those whose header is the message's.
    ImapError KeepSameHeader(const UploadMessage& message, std::vector<uint64_t>* uids);
    ImapError Reconnect(int* tries);
    ImapError PrepareFolder();
    ImapError Flush();
    ImapError SendBatch();
    ImapError FindOnServer(const UploadMessage& message, bool* found, uint64_t* uid);
    ImapError ResolveBatch();
    bool Recorded(const UploadMessage& message, const RecordEntry** entry) const;
    void Settle(const Pending& pending, UploadResult result, uint64_t uid, std::string serverText);
    ImapError GiveUp(ImapError error);

    UploadSettings settings_;
    ImapConnector connector_;
    UploadRecord& record_;
    std::unique_ptr<IImapTransport> transport_;
    std::unique_ptr<ImapSession> session_;
    std::string folderArgument_;
    SelectedFolder selected_;
    bool keywords_ = false;
    bool searchUnrecorded_ = false;
    bool failed_ = false;
    std::vector<Pending> batch_;
    size_t batchBytes_ = 0;
    std::vector<UploadOutcome> outcomes_;
};

} // namespace vantrel
