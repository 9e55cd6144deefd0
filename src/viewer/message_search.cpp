/*
 * Searches messages on one thread while others are still supplying mailboxes. SearchFeed is a
 * queue guarded by a mutex, from which SearchMessages takes batches until the feed is closed and
 * drained or a stop is asked for. Matches are gathered across mailboxes and handed on at
 * intervals.
 */
#include "viewer/message_search.h"

#include "mail/text_search.h"
#include "viewer/message_source.h"

#include <chrono>

namespace vantrel {

void SearchFeed::Add(SearchBatch batch)
{
    {
        std::lock_guard lock(mutex_);
        batches_.push_back(std::move(batch));
    }
    ready_.notify_all();
}

void SearchFeed::Close()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

bool SearchFeed::Next(SearchBatch* batch, const std::stop_token& stop)
{
    std::unique_lock lock(mutex_);
    ready_.wait(lock, stop, [&] { return !batches_.empty() || closed_; });
    // Closing does not discard batches still queued: they are handed out first, but a stop leaves
    // them behind.
    if (stop.stop_requested() || batches_.empty()) {
        return false;
    }
    *batch = std::move(batches_.front());
    batches_.pop_front();
    return true;
}

namespace {

    using Clock = std::chrono::steady_clock;
    constexpr auto kHandOnEvery = std::chrono::milliseconds(150);

} // namespace

void SearchMessages(
    FileApi& files, std::string_view query, SearchFeed& feed, const SearchFound& found, std::stop_token stop)
{
    TextSearch search(query);
    std::vector<uint32_t> matches;
    Clock::time_point handedOn = Clock::now();
    std::string bytes;
    SearchBatch batch;
    while (feed.Next(&batch, stop)) {
        MessageSource source(files);
        // A mailbox that cannot be opened is passed over, and the search goes on with the next.
        if (!source.Open(batch.path, nullptr)) {
            continue;
        }
        for (size_t i = 0; i < batch.rows.size() && !stop.stop_requested(); ++i) {
            // The result is not needed: if the chain breaks, the part before the break is
            // searched.
            source.Read(batch.heads[i], &bytes);
            if (search.Matches({ reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size() })) {
                matches.push_back(batch.rows[i]);
            }
            if (!matches.empty() && Clock::now() - handedOn >= kHandOnEvery) {
                found(std::move(matches), false);
                // A moved-from vector has no guaranteed content, so it is emptied before reuse.
                matches.clear();
                handedOn = Clock::now();
            }
        }
    }
    // The last call carries the matches still held, perhaps none. A stopped search makes no such
    // call.
    if (!stop.stop_requested()) {
        found(std::move(matches), true);
    }
}

} // namespace vantrel
