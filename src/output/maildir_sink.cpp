/*
 * Writes each message to a file in tmp and moves it into cur once it is finished, so that mail
 * programs do not meet it half written. Calls come as Begin, Append and End; Append also keeps the
 * first bytes, from which End reads the header fields and the date. A Begin that failed leaves its
 * reason in createFailure_, and Append and End answer with the same one.
 */
#include "output/maildir_sink.h"

#include "mail/header_fields.h"

#include <algorithm>

namespace vantrel {

MaildirSink::MaildirSink(FileApi& files, std::string maildir, std::string unique, bool setTimes)
    : files_(files)
    , maildir_(std::move(maildir))
    , unique_(std::move(unique))
    , setTimes_(setTimes)
    , file_(files)
{
}

bool MaildirSink::Begin(uint32_t index, uint32_t /*head*/, FileError* error)
{
    file_.Clear();
    head_.clear();
    record_ = {};
    createFailure_ = FileError::None;
    // Message 7 becomes, say, "1700000000.R0012ab34Q7.vantrel".
    name_ = unique_ + "Q" + std::to_string(index) + ".vantrel";
    // tmp is this program's alone only by its names: one left by another delivery moves ours on.
    for (int attempt = 0;; ++attempt) {
        std::string name = attempt == 0 ? name_ : name_ + "_" + std::to_string(attempt);
        createFailure_ = FileError::None;
        // Only a name already taken leads to another try: the plain one, then "_1" to "_8". Other
        // errors end the loop at once.
        if (file_.Create(JoinPath(maildir_, "tmp/" + name), OutputMode::CreateNew, &createFailure_)
            || createFailure_ != FileError::Exists || attempt == 8) {
            // End and Deliver build their paths from name_, so it must be the name really tried
            // last.
            name_ = name;
            break;
        }
    }
    created_ = file_.IsOpen();
    if (!created_ && error != nullptr) {
        *error = createFailure_;
    }
    return created_;
}

bool MaildirSink::Append(const unsigned char* data, uint32_t count, FileError* error)
{
    if (!created_) {
        *error = createFailure_;
        return false;
    }
    if (head_.size() < kMaxHeaderBytes) {
        head_.append(reinterpret_cast<const char*>(data), std::min<size_t>(count, kMaxHeaderBytes - head_.size()));
    }
    return file_.Add(data, count, error);
}

bool MaildirSink::End(MessageOutcome outcome, uint64_t* bytes, FileError* error)
{
    *bytes = 0;
    if (!created_) {
        *error = createFailure_;
        return false;
    }
    std::string tmp = "tmp/" + name_;
    // The record stays empty as Begin left it, which tells the caller that no file remains.
    if (outcome == MessageOutcome::Stopped) {
        file_.Discard(); // a message cut by a stop is not delivered, nor left
        return true;
    }
    bool ok = file_.Flush(error);
    *bytes = file_.Stored();
    record_.fields = ReadHeaderFields(std::span(reinterpret_cast<const unsigned char*>(head_.data()), head_.size()));
    // Set after the flush, as a later write would change the time again, and before Close, while
    // the handle is open. Failure here is counted but does not fail the message.
    if (ok && setTimes_ && record_.fields.date
        && !files_.SetModifiedTime(file_.Handle(), *record_.fields.date, nullptr)) {
        ++timesNotSet_;
    }
    // Close stands on the left of && so that it runs even when the flush failed.
    ok = file_.Close(outcome, error) && ok;
    // Until Deliver succeeds the record names the file in tmp, which is where a failed move leaves
    // it.
    record_.file = tmp;
    record_.label = tmp;
    return ok && outcome != MessageOutcome::WriteFailed && Deliver(error);
}

// Into cur under a name that nothing else takes: a name in the way moves this one on.
bool MaildirSink::Deliver(FileError* error)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = (attempt == 0 ? name_ : name_ + "_" + std::to_string(attempt)) + ":2,";
        FileError moveError = FileError::None;
        // MoveNew fails with Exists rather than replace a message in cur; just the target's name
        // then changes, the source in tmp stays the same.
        if (files_.MoveNew(JoinPath(maildir_, "tmp/" + name_), JoinPath(maildir_, "cur/" + name), &moveError)) {
            record_.file = "cur/" + name;
            record_.label = record_.file;
            return true;
        }
        *error = moveError;
        if (moveError != FileError::Exists) {
            break;
        }
    }
    return false;
}

} // namespace vantrel
