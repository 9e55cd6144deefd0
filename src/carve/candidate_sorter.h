#pragma once

#include "carve/carve_record.h"
#include "engine/file_api.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vantrel {

class RecordStream;

// Collects the candidates of an image and hands them back grouped by shift, in ascending
// order. Within its memory budget it sorts in memory; beyond it, it writes sorted runs to
// temporary files and merges them, so that memory stays bounded whatever the image's size.
class CandidateSorter {
public:
    // What one group may hold; its chunks beyond that are dropped and the group marked.
    struct Group {
        int64_t shift = 0;
        std::span<const CarveRecord> records; // ascending by selfOffset
        bool truncated = false;
    };
    // Returns false to stop the walk.
    using GroupVisitor = std::function<bool(const Group&)>;

    CandidateSorter(FileApi& files, std::string spillFolder, uint64_t memoryBudget);
    ~CandidateSorter(); // closes the temporary files, which have no name to remove

    CandidateSorter(const CandidateSorter&) = delete;
    CandidateSorter& operator=(const CandidateSorter&) = delete;

    // Room for `records` without growing, within the budget: pages are taken as they fill.
    void Reserve(uint64_t records);

    // False when a full buffer could not be spilled.
    bool Add(const CarveRecord& record)
    {
        if (buffer_.size() == capacity_ && !Spill()) {
            return false;
        }
        buffer_.push_back(record);
        ++count_;
        return true;
    }

    // Ends the collection: false when the last run could not be spilled.
    bool Finish();
    // Visits the groups whose shift `wanted` accepts, ascending by shift. False when a
    // temporary file could not be read.
    bool ForEachGroup(const std::function<bool(int64_t)>& wanted, const GroupVisitor& visit);

    uint64_t Count() const { return count_; }
    uint32_t Runs() const { return static_cast<uint32_t>(runs_.size()); }
    FileError Error() const { return error_; }

private:
    void SortBuffer();
    bool Spill();
    std::unique_ptr<RecordStream> Stream();
    bool WalkBuffer(const std::function<bool(int64_t)>& wanted, const GroupVisitor& visit) const;

    FileApi& files_;
    std::string spillFolder_;
    size_t capacity_;
    size_t groupLimit_;
    uint64_t mergeBuffer_;
    std::vector<CarveRecord> buffer_;
    std::vector<FileHandle> runs_; // temporary files, nameless from the start
    std::vector<uint64_t> runCounts_;
    uint64_t count_ = 0;
    FileError error_ = FileError::None;
};

} // namespace vantrel
