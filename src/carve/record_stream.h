#pragma once

#include "carve/carve_record.h"
#include "engine/file_api.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vantrel {

// The candidates of spilled runs in ascending order, one at a time.
class RecordStream {
public:
    virtual ~RecordStream() = default;
    // False at the end, or when a read failed (then `Failed` says so).
    virtual bool Next(CarveRecord* record) = 0;
    virtual bool Failed() const { return false; }
};

// The merge of sorted runs in open files, which stay open, each read through a buffer of
// `bufferBytes`.
std::unique_ptr<RecordStream> MergeStream(
    FileApi& files, const std::vector<FileHandle>& runs, const std::vector<uint64_t>& counts, uint64_t bufferBytes);

} // namespace vantrel
