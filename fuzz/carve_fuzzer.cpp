// The carve, scan to extraction, on the fuzzer's bytes taken as a disk image: its groups
// and every message file against the plain model of a carve. The first byte picks the
// alignment and whether the sort spills.
#include "fuzz_checks.h"

#include "carve/carve_model.h"
#include "carve/carve_record.h"
#include "carve/carve_run.h"

namespace {

using namespace vantrel;

// Indexed by the low two bits of the first byte, so the table must keep four entries for the mask
// 3 to stay in range.
constexpr uint32_t kAlignments[] = { 512, 4, 1, 4096 };

// Walks the model's groups and the result's side by side, so both must list them in the same
// order. The size check comes first because it keeps the index into the result in range.
void RequireGroups(const model::CarveGroups& expected, const CarveResult& result, const MemoryFiles& files)
{
    fuzz::Require(result.groups.size() == expected.size(), "group count");
    size_t g = 0;
    for (const auto& [shift, group] : expected) {
        const GroupReport& got = result.groups[g++];
        fuzz::Require(got.shift == shift && got.chunks == group.offsets.size(), "group shift and chunks");
        // No faults are armed here, so a head is either complete or incomplete: 5 heads with 3
        // complete must report 2 incomplete and none failed.
        fuzz::Require(got.heads == group.heads.size() && got.complete == group.complete
                && got.incomplete == group.heads.size() - group.complete && got.failed == 0,
            "group counts");
        for (uint32_t i = 0; i < group.messages.size(); ++i) {
            std::string path = "out/image@" + ShiftName(shift) + "/" + MessageFileName(i);
            const std::vector<unsigned char>* file = files.Find(path);
            fuzz::Require(file != nullptr && *file == group.messages[i].data, "message file");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    uint32_t alignment = kAlignments[data[0] & 3];
    // Bit 2 is independent of the alignment bits: a first byte of 5 gives alignment 4 with the
    // budget of 512, a first byte of 1 the same alignment with 512 MiB.
    uint64_t budget = (data[0] & 4) != 0 ? 512 : 512ull << 20;
    // An input of one byte leaves an empty image, which must still end as Finished.
    std::vector<unsigned char> image(data + 1, data + size);
    MemoryFiles files;
    files.AddFile("image", image);
    struct : CarveObserver {
    } quiet;
    CarveRequest request { "image", "out", "", "tmp", budget, alignment, true, true };
    CarveResult result = CarveRun(files).Run(request, quiet);
    fuzz::Require(result.status == CarveStatus::Finished && result.imageSize == image.size(), "status");
    RequireGroups(model::Carve(image, alignment), result, files);
    fuzz::Require(files.OpenCount() == 0, "every file closed");
    fuzz::Require(*files.Find("image") == image && !files.inputOpenedForWriting, "the image unchanged");
    // Paths under tmp, which the request also names, are refused here too, so nothing may be left
    // there after the run.
    for (const std::string& path : files.Paths()) {
        fuzz::Require(path == "image" || path.rfind("out/image@", 0) == 0, "no file but the messages remains");
    }
    return 0;
}
