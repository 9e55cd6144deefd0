#pragma once

#include "imap/imap_session.h"

#include <map>
#include <optional>
#include <span>

namespace vantrel {

struct AppendItem {
    std::string_view bytes;
    bool seen = false;
    bool incomplete = false; // carries the keyword $Incomplete where the folder keeps keywords
    std::optional<int64_t> date; // the internal date, seconds UTC
};

struct AppendAnswer {
    bool answered = false;
    bool stored = false;
    uint64_t uidValidity = 0; // with UIDPLUS
    uint64_t uid = 0;
    std::string serverText; // the server's words where it refused
};

// Appends messages to one folder. Where the server takes literals without waiting (LITERAL+),
// several APPENDs are in flight at once, each with its own answer; else one at a time.
class AppendPipeline {
public:
    AppendPipeline(ImapSession& session, std::string folderArgument, bool keywords, size_t window = 32);

    // answers[i] is items[i]'s. A Dropped error leaves unanswered the items whose fate is unknown.
    ImapError Run(std::span<const AppendItem> items, std::vector<AppendAnswer>* answers);

private:
    std::string Head(const AppendItem& item, bool waitless) const;
    ImapError SendWaitless(const AppendItem& item, size_t index);
    ImapError SendWaiting(const AppendItem& item, size_t index);
    ImapError ReadOne();
    void Answer(const ImapResponse& tagged);

    ImapSession& session_;
    std::string folder_;
    bool keywords_;
    size_t window_;
    std::map<std::string, size_t> inFlight_; // tag -> index
    std::vector<AppendAnswer>* answers_ = nullptr;
};

} // namespace vantrel
