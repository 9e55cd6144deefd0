#pragma once

#include "engine/eml_sink.h"
#include "mail/unique_names.h"
#include "output/message_record.h"

#include <vector>

namespace vantrel {

enum class NameStyle : uint8_t {
    Number, // mail_0.eml, mail_1.eml, ...
    DateSubject, // "2003-05-14 1230 - Re meeting notes.eml", unique in the folder
};

struct EmlWriterOptions {
    NameStyle names = NameStyle::Number;
    bool setTimes = true; // each file's modification time from its Date: header
    // CreateNew: a file already under a name is kept; a date-subject name then moves on to
    // the next free "name (N)", a numbered one fails.
    OutputMode mode = OutputMode::Replace;
    // With CreateNew, a taken numbered name moves on too: mail_5.eml, then "mail_5 (2).eml".
    bool moveOn = false;
};

// Writes each message unchanged as one .eml file. The header is held back (up to its end, at
// most kMaxHeaderBytes) before the file is made, since its name and time come from it.
class EmlWriter final : public RecordingSink {
public:
    EmlWriter(FileApi& files, std::string folder, EmlWriterOptions options);

    EmlWriter(const EmlWriter&) = delete;
    EmlWriter& operator=(const EmlWriter&) = delete;

    bool Begin(uint32_t index, uint32_t head, FileError* error) override;
    bool Append(const unsigned char* data, uint32_t count, FileError* error) override;
    bool End(MessageOutcome outcome, uint64_t* bytes, FileError* error) override;
    bool Created() const override { return created_; }
    bool MadeFile(FileIdentity* identity) const override { return file_.Identity(identity); }

    const MessageRecord& Record() const override { return record_; }
    // Files whose modification time could not be set; they keep the run's time.
    uint32_t TimesNotSet() const { return timesNotSet_; }

private:
    bool HeaderComplete(size_t from) const;
    bool Open(FileError* error);
    bool Flush(FileError* error);
    void SetTime();

    FileApi& files_;
    std::string folder_;
    EmlWriterOptions options_;
    UniqueNames names_;
    MessageRecord record_;
    MessageFile file_;
    uint32_t index_ = 0;
    bool opened_ = false; // the file has been made, or its making was tried
    bool created_ = true;
    FileError openFailure_ = FileError::None;
    uint32_t timesNotSet_ = 0;
};

} // namespace vantrel
