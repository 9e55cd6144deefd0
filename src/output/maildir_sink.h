#pragma once

#include "engine/eml_sink.h"
#include "output/message_record.h"

#include <string>

namespace vantrel {

// Delivers each message into one Maildir: written under a name of its own in tmp, dated by its
// Date: header, then moved into cur as "<unique>:2," (seen by no one, no flags). A message cut
// by a stop goes again and never reaches cur; one whose write failed stays in tmp, where mail
// servers clear what is left after a while.
class MaildirSink final : public RecordingSink {
public:
    // `unique` makes the names of this run's messages unlike any other delivery's.
    MaildirSink(FileApi& files, std::string maildir, std::string unique, bool setTimes);

    bool Begin(uint32_t index, uint32_t head, FileError* error) override;
    bool Append(const unsigned char* data, uint32_t count, FileError* error) override;
    bool End(MessageOutcome outcome, uint64_t* bytes, FileError* error) override;
    bool Created() const override { return created_; }
    bool MadeFile(FileIdentity* identity) const override { return file_.Identity(identity); }

    // The file is "cur/<name>:2," once delivered, "tmp/<name>" when its write failed, and
    // empty when nothing of the message stays.
    const MessageRecord& Record() const override { return record_; }
    uint32_t TimesNotSet() const { return timesNotSet_; }

private:
    bool Deliver(FileError* error);

    FileApi& files_;
    std::string maildir_;
    std::string unique_;
    bool setTimes_;
    MessageFile file_;
    std::string head_; // the first bytes, where the Date: header is
    std::string name_; // the message's name without "tmp/" or "cur/"
    MessageRecord record_;
    bool created_ = true;
    FileError createFailure_ = FileError::None;
    uint32_t timesNotSet_ = 0;
};

} // namespace vantrel
