#include "output/eml_writer.h"

#include "engine/dbx_format.h"
#include "engine/eml_sink.h"
#include "mail/file_names.h"

namespace vantrel {

EmlWriter::EmlWriter(FileApi& files, std::string folder, EmlWriterOptions options)
    : files_(files)
    , folder_(std::move(folder))
    , options_(options)
    , file_(files)
{
}

bool EmlWriter::Begin(uint32_t index, uint32_t /*head*/, FileError* /*error*/)
{
    file_.Clear();
    index_ = index;
    record_ = {};
    opened_ = false;
    created_ = true;
    openFailure_ = FileError::None;
    return true;
}

// A cheap look at the new bytes only: the whole header is searched again only when they
// may have completed an empty line.
bool EmlWriter::HeaderComplete(size_t from) const
{
    const IoBytes& held = file_.Gathered();
    if (held.size() >= kMaxHeaderBytes) {
        return true;
    }
    bool blank = false;
    for (size_t i = from < 2 ? 0 : from - 2; i < held.size() && !blank; ++i) {
        blank = held[i] == '\n'
            && (i == 0 || held[i - 1] == '\n' || (held[i - 1] == '\r' && (i == 1 || held[i - 2] == '\n')));
    }
    return blank && HeaderBlockLength(held).has_value();
}

bool EmlWriter::Append(const unsigned char* data, uint32_t count, FileError* error)
{
    if (opened_ && !created_) {
        *error = openFailure_;
        return false;
    }
    size_t from = file_.Gathered().size();
    if (!file_.Add(data, count, error)) {
        return false;
    }
    return opened_ || !HeaderComplete(from) || Open(error);
}

// Names the file from the header held back so far, and makes it.
bool EmlWriter::Open(FileError* error)
{
    opened_ = true;
    record_.fields = ReadHeaderFields(file_.Gathered());
    std::string base = options_.names == NameStyle::Number
        ? std::string()
        : DateSubjectName(record_.fields.date, record_.fields.subject);
    if (base.empty() && options_.moveOn) {
        std::string numbered = MessageFileName(index_);
        base = numbered.substr(0, numbered.size() - 4); // without ".eml"
    }
    for (openFailure_ = FileError::Exists; openFailure_ == FileError::Exists;) {
        record_.file = base.empty() ? MessageFileName(index_) : names_.Add(base) + ".eml";
        openFailure_ = FileError::None;
        if (file_.Create(JoinPath(folder_, record_.file), options_.mode, &openFailure_) || base.empty()) {
            break; // a numbered name has no other to move on to, unless asked
        }
    }
    record_.label = record_.file;
    created_ = file_.IsOpen();
    if (!created_) {
        *error = openFailure_;
    }
    return created_;
}

bool EmlWriter::Flush(FileError* error)
{
    if (!created_) {
        *error = openFailure_;
        return false;
    }
    return file_.Flush(error);
}

void EmlWriter::SetTime()
{
    if (options_.setTimes && record_.fields.date
        && !files_.SetModifiedTime(file_.Handle(), *record_.fields.date, nullptr)) {
        ++timesNotSet_;
    }
}

bool EmlWriter::End(MessageOutcome outcome, uint64_t* bytes, FileError* error)
{
    if (outcome == MessageOutcome::Stopped && file_.Gathered().empty() && !opened_) {
        *bytes = 0;
        return true; // a stop before the first byte makes no file at all
    }
    bool ok = (opened_ || Open(error)) && Flush(error);
    *bytes = file_.Stored();
    if (ok) {
        SetTime(); // last, so that no later write moves the time again
    }
    if (!file_.Close(outcome, error)) {
        *bytes = 0; // the file could not take its name: nothing of the message is there
        ok = false;
    }
    return ok;
}

} // namespace vantrel
