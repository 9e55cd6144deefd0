#include "carve/candidate_sorter.h"

#include "carve/record_stream.h"

#include <algorithm>

namespace vantrel {
namespace {

    constexpr size_t kLeastRecords = 16;
    // A group keeps this many chunks whatever the budget (16 MiB, a mailbox of 550 MiB):
    // a small budget makes the sort spill sooner, not the mailboxes smaller.
    constexpr size_t kLeastGroup = 1u << 20;
    // What one chunk of the group being recovered costs: its record, when copied out of a
    // run, and its link and head in the analysis.
    constexpr uint64_t kGroupBytesPerChunk = 48;
    constexpr uint64_t kMergeBufferTotal = 64ull << 20; // shared by all runs while they merge
    constexpr uint64_t kLargestRunBuffer = 1ull << 20;

} // namespace

// Half the budget holds candidates while the image is read; when the groups are walked,
// the same half holds one group's records and the other half the merge's buffers.
CandidateSorter::CandidateSorter(FileApi& files, std::string spillFolder, uint64_t memoryBudget)
    : files_(files)
    , spillFolder_(std::move(spillFolder))
    , capacity_(std::max<size_t>(kLeastRecords, static_cast<size_t>(memoryBudget / 2 / sizeof(CarveRecord))))
    , groupLimit_(std::max(kLeastGroup, static_cast<size_t>(memoryBudget / 2 / kGroupBytesPerChunk)))
    , mergeBuffer_(std::min<uint64_t>(kMergeBufferTotal, memoryBudget / 4))
{
}

CandidateSorter::~CandidateSorter()
{
    for (FileHandle run : runs_) {
        files_.Close(run);
    }
}

// Candidates mostly come in order already: a mailbox's chunks ascend, and so do the shifts
// of mailboxes further into the image.
void CandidateSorter::SortBuffer()
{
    if (!std::is_sorted(buffer_.begin(), buffer_.end())) {
        std::sort(buffer_.begin(), buffer_.end());
    }
}

void CandidateSorter::Reserve(uint64_t records)
{
    buffer_.reserve(static_cast<size_t>(std::min<uint64_t>(records, capacity_)));
    AdviseLargeTable(buffer_.data(), buffer_.capacity() * sizeof(CarveRecord));
}

bool CandidateSorter::Spill()
{
    SortBuffer();
    FileHandle file = files_.CreateTemporary(spillFolder_, &error_);
    if (file == kInvalidHandle) {
        return false;
    }
    runs_.push_back(file);
    runCounts_.push_back(buffer_.size());
    constexpr size_t kPiece = (16u << 20) / sizeof(CarveRecord);
    bool ok = true;
    for (size_t at = 0; ok && at < buffer_.size(); at += kPiece) {
        size_t count = std::min(kPiece, buffer_.size() - at);
        uint32_t written = 0;
        auto bytes = static_cast<uint32_t>(count * sizeof(CarveRecord));
        ok = files_.Write(file, buffer_.data() + at, bytes, &written, &error_) && written == bytes;
    }
    buffer_.clear();
    if (!ok && error_ == FileError::None) {
        error_ = FileError::NoSpace;
    }
    return ok;
}

bool CandidateSorter::Finish()
{
    if (runs_.empty()) {
        SortBuffer();
        return true;
    }
    if (!buffer_.empty() && !Spill()) {
        return false;
    }
    buffer_ = std::vector<CarveRecord>(); // the memory goes back for the walk
    return true;
}

std::unique_ptr<RecordStream> CandidateSorter::Stream()
{
    uint64_t perRun = std::clamp<uint64_t>(mergeBuffer_ / runs_.size(), sizeof(CarveRecord) * 16, kLargestRunBuffer);
    return MergeStream(files_, runs_, runCounts_, perRun);
}

// Without runs the groups are slices of the sorted buffer itself: nothing is copied.
bool CandidateSorter::WalkBuffer(const std::function<bool(int64_t)>& wanted, const GroupVisitor& visit) const
{
    for (size_t begin = 0; begin < buffer_.size();) {
        size_t end = begin + 1;
        while (end < buffer_.size() && buffer_[end].shift == buffer_[begin].shift) {
            ++end;
        }
        size_t kept = std::min(end - begin, groupLimit_);
        Group group { buffer_[begin].shift, { buffer_.data() + begin, kept }, kept < end - begin };
        if (wanted(group.shift) && !visit(group)) {
            return true;
        }
        begin = end;
    }
    return true;
}

bool CandidateSorter::ForEachGroup(const std::function<bool(int64_t)>& wanted, const GroupVisitor& visit)
{
    if (runs_.empty()) {
        return WalkBuffer(wanted, visit);
    }
    std::unique_ptr<RecordStream> stream = Stream();
    std::vector<CarveRecord> records;
    CarveRecord record {};
    bool more = stream->Next(&record);
    while (more) {
        Group group { record.shift, {}, false };
        bool keep = wanted(group.shift);
        records.clear();
        for (; more && record.shift == group.shift; more = stream->Next(&record)) {
            if (keep && records.size() < groupLimit_) {
                records.push_back(record);
            } else if (keep) {
                group.truncated = true;
            }
        }
        group.records = records;
        if (keep && !visit(group)) {
            return !stream->Failed();
        }
    }
    if (stream->Failed()) {
        error_ = FileError::Io;
        return false;
    }
    return true;
}

} // namespace vantrel
