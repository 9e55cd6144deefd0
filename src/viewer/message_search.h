#pragma once

#include "engine/file_api.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The messages of one mailbox that a search is to look through: row and chain head each.
struct SearchBatch {
    std::string path;
    std::vector<uint32_t> rows;
    std::vector<uint32_t> heads;
};

// Hands mailboxes to a search as their reading ends; Close says that no more will come.
class SearchFeed {
public:
    void Add(SearchBatch batch);
    void Close();
    // The next batch; false once the feed is closed and empty, or on a stop.
    bool Next(SearchBatch* batch, const std::stop_token& stop);

private:
    std::mutex mutex_;
    std::condition_variable_any ready_;
    std::deque<SearchBatch> batches_;
    bool closed_ = false;
};

// Looks for the search box's `query` in every message the feed brings, reading
// each from its mailbox, and hands the matching rows to `found` in small groups as it goes.
// `found` with an empty group and `done` set ends it.
using SearchFound = std::function<void(std::vector<uint32_t> rows, bool done)>;
void SearchMessages(
    FileApi& files, std::string_view query, SearchFeed& feed, const SearchFound& found, std::stop_token stop);

} // namespace vantrel
