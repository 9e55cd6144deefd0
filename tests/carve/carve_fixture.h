#pragma once

#include "carve/carve_record.h"
#include "carve/carve_run.h"
#include "engine/eml_sink.h"
#include "reliability/recovery_model.h"
#include "support/memory_files.h"

#include <string>
#include <vector>

namespace vantrel::testing {

inline const std::string kImagePath = "disk.img";

// Keeps every group as it ends.
class GroupLog final : public CarveObserver {
public:
    void GroupEnded(const GroupReport& group) override { groups.push_back(group); }
    std::vector<GroupReport> groups;
};

// One carve of an image held in memory, into out/disk.img@<shift>/.
struct MemoryCarve {
    explicit MemoryCarve(const model::Bytes& image, uint64_t memoryBudget = 512ull << 20, bool all = false)
    {
        files.AddFile(kImagePath, image);
        CarveRequest request { kImagePath, "out", "", "tmp", memoryBudget, 512, true, all };
        result = CarveRun(files).Run(request, log);
    }

    static std::string Path(int64_t shift, uint32_t index)
    {
        return "out/" + kImagePath + "@" + ShiftName(shift) + "/" + MessageFileName(index);
    }

    // The file's bytes, or null when it was not written.
    const model::Bytes* Message(int64_t shift, uint32_t index) const { return files.Find(Path(shift, index)); }

    const GroupReport* Group(int64_t shift) const
    {
        for (const GroupReport& group : result.groups) {
            if (group.shift == shift) {
                return &group;
            }
        }
        return nullptr;
    }

    MemoryFiles files;
    GroupLog log;
    CarveResult result;
};

// Bytes that differ with the seed, as a disk holds between files.
model::Bytes NoiseBytes(size_t size, uint32_t seed);

// Copies `part` into `image` at `at`, growing it when needed.
void Place(model::Bytes& image, uint64_t at, const model::Bytes& part);

// An image of random bytes with mailboxes at sector-aligned places, some cut into fragments
// placed apart, some overlapping, and garbage that looks like chunk headers.
model::Bytes GeneratedImage(uint32_t seed);

} // namespace vantrel::testing
