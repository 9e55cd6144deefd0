/*
 * Merges sorted runs into one ascending stream with one buffer per run in memory. Each RunReader
 * hands out its run's records and refills its buffer from the file; RunMerge keeps the front
 * record of each unfinished run in a heap, gives out the smallest, then draws the next from that
 * same run. Each run must be sorted beforehand and have its count at the same index.
 */
#include "carve/record_stream.h"

#include <algorithm>
#include <cstring>
#include <queue>

namespace vantrel {
namespace {

    // One run read front to back through its own buffer.
    class RunReader {
    public:
        RunReader(FileApi& files, FileHandle file, uint64_t count, size_t bufferRecords)
            : files_(files)
            , file_(file)
            , left_(count)
            , buffer_(bufferRecords)
        {
            FileStamp stamp;
            // The file must hold exactly `count` records: a run cut short or grown fails here,
            // before its first record is given out.
            failed_ = !files_.Stamp(file_, &stamp) || stamp.size != count * sizeof(CarveRecord);
        }

        // False at the end of the run or when it cannot be read.
        bool Next(CarveRecord* record)
        {
            if (next_ == filled_ && !Fill()) {
                return false;
            }
            *record = buffer_[next_++];
            return true;
        }
        bool Failed() const { return failed_; }

    private:
        bool Fill()
        {
            if (failed_ || left_ == 0) {
                return false;
            }
            // With 10 records left and a buffer of 4, the fills take 4, 4 and 2.
            size_t want = static_cast<size_t>(std::min<uint64_t>(left_, buffer_.size()));
            auto bytes = static_cast<uint32_t>(want * sizeof(CarveRecord));
            uint32_t got = 0;
            // A short read is a failure too: `left_` says these records exist, so fewer bytes do
            // not mean the end of the run.
            if (!files_.ReadAt(file_, offset_, buffer_.data(), bytes, &got) || got != bytes) {
                failed_ = true;
                return false;
            }
            offset_ += bytes;
            left_ -= want;
            filled_ = want;
            next_ = 0;
            return true;
        }

        FileApi& files_;
        FileHandle file_;
        uint64_t left_;
        uint64_t offset_ = 0;
        std::vector<CarveRecord> buffer_;
        size_t filled_ = 0;
        size_t next_ = 0;
        bool failed_ = false;
    };

    struct Front {
        CarveRecord record;
        size_t run;
        // With std::greater this puts the smallest record on top of the queue, which by default
        // would hold the largest there.
        bool operator>(const Front& other) const { return other.record < record; }
    };

    class RunMerge final : public RecordStream {
    public:
        RunMerge(FileApi& files, const std::vector<FileHandle>& runs, const std::vector<uint64_t>& counts,
            size_t bufferRecords)
        {
            for (size_t i = 0; i < runs.size(); ++i) {
                readers_.push_back(std::make_unique<RunReader>(files, runs[i], counts[i], bufferRecords));
                Advance(i);
            }
        }

        bool Next(CarveRecord* record) override
        {
            if (fronts_.empty() || Failed()) {
                return false;
            }
            Front front = fronts_.top();
            fronts_.pop();
            *record = front.record;
            // If this read fails, the record taken above still goes out; the next call returns
            // false.
            Advance(front.run);
            return true;
        }

        bool Failed() const override
        {
            // One failed run stops the whole merge, as its missing records would leave gaps.
            return std::any_of(readers_.begin(), readers_.end(), [](const auto& run) { return run->Failed(); });
        }

    private:
        void Advance(size_t run)
        {
            CarveRecord record {};
            if (readers_[run]->Next(&record)) {
                fronts_.push(Front { record, run });
            }
        }

        std::vector<std::unique_ptr<RunReader>> readers_;
        std::priority_queue<Front, std::vector<Front>, std::greater<>> fronts_;
    };

} // namespace

std::unique_ptr<RecordStream> MergeStream(
    FileApi& files, const std::vector<FileHandle>& runs, const std::vector<uint64_t>& counts, uint64_t bufferBytes)
{
    // At least one record, even when `bufferBytes` is smaller than that: with an empty buffer,
    // Fill would succeed with nothing and Next would read past its end.
    size_t records = std::max<size_t>(1, static_cast<size_t>(bufferBytes / sizeof(CarveRecord)));
    return std::make_unique<RunMerge>(files, runs, counts, records);
}

} // namespace vantrel
