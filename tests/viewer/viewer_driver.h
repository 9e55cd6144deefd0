#pragma once

#include "support/mailbox_builder.h"
#include "support/memory_files.h"
#include "viewer/viewer_model.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel::testing {

// Drives a viewer model on the test's thread as a view does: takes the findings whenever the
// model wakes it, until its reading and search have ended.
class ViewerDriver {
public:
    explicit ViewerDriver(FileApi& files)
        : model(files, [this] { Wake(); })
    {
    }
    ~ViewerDriver() { Release(); }
    ViewerDriver(const ViewerDriver&) = delete;
    ViewerDriver& operator=(const ViewerDriver&) = delete;

    // From now on a thread of the model that wakes the driver waits there until the test has
    // taken in what it found: StepUntil then sees the list as it fills, one finding at a time.
    void HoldThreads()
    {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }

    // Takes in one finding at a time until `done` holds; false when it never does.
    bool StepUntil(const std::function<bool()>& done)
    {
        for (int round = 0; round < 4000; ++round) {
            std::unique_lock lock(mutex_);
            woken_.wait_for(lock, std::chrono::milliseconds(5), [this] { return awake_; });
            awake_ = false;
            lock.unlock();
            model.Update();
            if (done()) {
                return true;
            }
            lock.lock();
            ++permits_;
            woken_.notify_all();
        }
        return false;
    }

    // Lets every held thread go on.
    void Release()
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
        woken_.notify_all();
    }

    void Settle()
    {
        Release();
        for (int round = 0; round < 4000 && (model.Reading() || model.Searching()); ++round) {
            std::unique_lock lock(mutex_);
            woken_.wait_for(lock, std::chrono::milliseconds(5), [this] { return awake_; });
            awake_ = false;
            lock.unlock();
            model.Update();
        }
        model.Update();
    }

    std::vector<std::string> Shown(std::string MessageRow::*field) const
    {
        std::vector<std::string> values;
        for (size_t i = 0; i < model.ShownCount(); ++i) {
            values.push_back(model.Row(model.ShownId(i)).*field);
        }
        return values;
    }

    std::mutex mutex_;
    std::condition_variable woken_;
    bool awake_ = false;
    bool holding_ = false;
    int permits_ = 0;
    ViewerModel model;

private:
    void Wake()
    {
        std::unique_lock lock(mutex_);
        awake_ = true;
        woken_.notify_all();
        woken_.wait(lock, [this] { return !holding_ || permits_ > 0; });
        permits_ -= holding_ ? 1 : 0;
    }
};

// A message with the given heading fields and body, with CRLF line ends.
inline std::string Message(const std::string& from, const std::string& subject, const std::string& date,
    const std::string& body, const std::string& extra = {})
{
    std::string text = "From: " + from + "\r\nTo: Bea <bea@example.org>\r\nSubject: " + subject + "\r\n";
    if (!date.empty()) {
        text += "Date: " + date + "\r\n";
    }
    return text + extra + "\r\n" + body;
}

// A mailbox holding `messages`, one chain each, laid out one after another from 0x1000; with
// `brokenLast` the last chain points past the end of the file.
inline std::vector<unsigned char> MailboxOf(const std::vector<std::string>& messages, bool brokenLast = false)
{
    MailboxBuilder builder;
    size_t place = 0x1000;
    for (size_t i = 0; i < messages.size(); ++i) {
        size_t chunks = (messages[i].size() + 511) / 512;
        std::vector<size_t> places = Consecutive(place, chunks);
        builder.Chain(places, messages[i]);
        if (brokenLast && i + 1 == messages.size()) {
            builder.Put32(places.back() + 12, 0x7FFF0000);
        }
        place += chunks * kChunk;
    }
    return builder.Bytes();
}

} // namespace vantrel::testing
