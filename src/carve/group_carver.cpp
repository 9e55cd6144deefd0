#include "carve/group_carver.h"

#include "engine/dbx_format.h"
#include "engine/eml_sink.h"
#include "engine/link_table.h"

namespace vantrel {
namespace {

    constexpr int kReadTries = 4;

} // namespace

GroupCarver::GroupCarver(FileApi& files, FileHandle image, CarveObserver& observer, GroupCarverSettings settings)
    : files_(files)
    , observer_(observer)
    , chain_(files, image, kReadTries, UINT64_MAX)
    , settings_(std::move(settings))
    , sink_(files, "", OutputMode::CreateNew)
{
}

// Heads in ascending selfOffset: the order, and so the numbers, of a mailbox run. Both the
// chunks and their sorted links ascend, so one walk along both finds every head.
std::vector<GroupCarver::Head> GroupCarver::FindHeads(std::span<const CarveRecord> records)
{
    links_.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        links_[i] = records[i].next;
    }
    SortAscending(links_);
    std::vector<Head> heads;
    size_t link = 0;
    for (const CarveRecord& record : records) {
        while (link < links_.size() && links_[link] < record.self) {
            ++link;
        }
        if (link == links_.size() || links_[link] != record.self) {
            heads.push_back(Head { record.self, {}, false });
        }
    }
    return heads;
}

void GroupCarver::Measure(int64_t shift, Head& head)
{
    MessageHasher hasher;
    ChainBreak why = ChainBreak::None;
    MessageOutcome outcome = Follow(shift, head.offset, &why, [&hasher](const unsigned char* data, uint32_t count) {
        hasher.Add(data, count);
        return true;
    });
    head.complete = outcome == MessageOutcome::Complete;
    head.digest = hasher.Finish();
}

GroupReport GroupCarver::Carve(const CandidateSorter::Group& group, bool signature, const std::stop_token& stop)
{
    GroupReport report;
    report.shift = group.shift;
    report.chunks = static_cast<uint32_t>(group.records.size());
    report.signature = signature;
    report.truncated = group.truncated;
    writer_ = nullptr;
    std::vector<Head> heads = FindHeads(group.records);
    report.heads = static_cast<uint32_t>(heads.size());
    if (!settings_.write) {
        report.measured = false; // a dry run, as a mailbox's: scan and analysis only
        return report;
    }
    for (Head& head : heads) {
        Measure(group.shift, head);
        ++(head.complete ? report.complete : report.incomplete);
    }
    report.listedOnly = report.complete == 0 && !settings_.all;
    for (uint32_t i = 0; i < heads.size() && !report.listedOnly; ++i) {
        if (stop.stop_requested()) {
            report.stopped = true;
            break;
        }
        if (!IsCopy(heads[i], i, report)) {
            Write(heads[i], i, report);
        }
    }
    return report;
}

// A copy of a message that an earlier group wrote; within one group, equal messages are
// separate messages, as in a mailbox run.
bool GroupCarver::IsCopy(const Head& head, uint32_t index, GroupReport& report)
{
    auto first = written_.find(head.digest);
    if (settings_.all || first == written_.end() || first->second.first == report.shift) {
        return false;
    }
    ++report.duplicates;
    report.duplicateOf.push_back(DuplicateNote { index, first->second.first, first->second.second });
    return true;
}

// As a mailbox run writes a message: once a message has run out of space, the later ones
// are not begun.
void GroupCarver::Write(const Head& head, uint32_t index, GroupReport& report)
{
    MessageReport message { index, head.offset };
    MessageSink* writer = nullptr;
    if (outputFull_) {
        message.outcome = MessageOutcome::OutputFull;
        message.error = FileError::NoSpace;
    } else if (writer = Writer(report, &message.error);
               writer == nullptr || !writer->Begin(index, head.offset, &message.error)) {
        message.outcome = MessageOutcome::CannotCreate;
    } else {
        message.outcome = Follow(report.shift, head.offset, &message.chainBreak,
            [writer, &message](
                const unsigned char* data, uint32_t count) { return writer->Append(data, count, &message.error); });
        EndMessage(*writer, &message);
    }
    outputFull_ = outputFull_ || message.error == FileError::NoSpace;
    bool failed = message.outcome == MessageOutcome::CannotCreate || message.outcome == MessageOutcome::WriteFailed
        || message.outcome == MessageOutcome::OutputFull;
    if (failed) {
        ++report.failed;
        report.error = report.error == FileError::None ? message.error : report.error;
    } else {
        ++report.written;
        written_.try_emplace(head.digest, report.shift, index);
    }
    observer_.MessageEnded(report.shift, message);
}

// The group's folder is made with its first message, and its writer with the folder.
MessageSink* GroupCarver::Writer(GroupReport& report, FileError* error)
{
    if (writer_ != nullptr) {
        return writer_;
    }
    std::string folder = settings_.folderPrefix + ShiftName(report.shift);
    if (!files_.MakeFolder(folder, error)) {
        return nullptr;
    }
    report.folder = folder;
    writer_ = observer_.GroupWriter(folder, report.shift);
    if (writer_ == nullptr) {
        sink_.SetFolder(folder);
        writer_ = &sink_;
    }
    return writer_;
}

} // namespace vantrel
