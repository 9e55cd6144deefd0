/*
 * Runs one carve from start to end: the image is opened, scanned into a sorter, and its candidates
 * are then handed group by group to a carver whose reports fill the result. The sorter carries the
 * data between the steps, so the scan must be over and the sorter finished before groups are
 * walked. The observer is asked before each phase and may end the run there. Each early return
 * leaves in the result what was learned up to that point.
 */
#include "carve/carve_run.h"

#include "carve/candidate_sorter.h"
#include "carve/group_carver.h"
#include "carve/image_scanner.h"

#include <algorithm>

namespace vantrel {
namespace {

    // Accepts both kinds of slash. "/dev/sdb" gives "sdb", while a path that ends in a slash
    // leaves nothing after it and gives "image", so the folder name is not left empty.
    std::string LastPart(const std::string& path)
    {
        size_t slash = path.find_last_of("/\\");
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        return name.empty() ? "image" : name;
    }

    // Closes the image however the run ends.
    struct ImageHandle {
        FileApi& files;
        FileHandle handle = kInvalidHandle;
        ~ImageHandle()
        {
            if (handle != kInvalidHandle) {
                files.Close(handle);
            }
        }
    };

    // Walks the groups in two passes, those with a signature at their shift first, and
    // lists them by shift.
    bool CarveGroups(CandidateSorter& sorter, GroupCarver& carver, const ImageScan& scan, CarveObserver& observer,
        CarveResult& result, const std::stop_token& stop)
    {
        // The search needs ascending signatures, which the scanner yields by reading front to
        // back. Negative shifts are refused first, since the cast would turn them into huge
        // positions.
        auto signed_ = [&scan](int64_t shift) {
            return shift >= 0 && std::binary_search(scan.signatures.begin(), scan.signatures.end(), uint64_t(shift));
        };
        // Signature groups go first because the carver counts a message as a copy only if an
        // earlier group wrote it.
        for (bool withSignature : { true, false }) {
            bool ok = sorter.ForEachGroup([&](int64_t shift) { return signed_(shift) == withSignature; },
                [&](const CandidateSorter::Group& group) {
                    result.groups.push_back(carver.Carve(group, withSignature, stop));
                    observer.GroupEnded(result.groups.back());
                    return !stop.stop_requested();
                });
            if (!ok) {
                return false;
            }
        }
        // Each pass appends in ascending order, so two ascending stretches are joined here: 0,
        // 0x8000 and then -0x200 become -0x200, 0, 0x8000.
        std::stable_sort(result.groups.begin(), result.groups.end(),
            [](const GroupReport& a, const GroupReport& b) { return a.shift < b.shift; });
        return true;
    }

} // namespace

CarveRun::CarveRun(FileApi& files)
    : files_(files)
{
}

CarveResult CarveRun::Run(const CarveRequest& request, CarveObserver& observer, std::stop_token stop)
{
    CarveResult result;
    // Declared before the sorter, scanner and carver, so it is destroyed after them and the handle
    // outlives its users.
    ImageHandle image { files_ };
    image.handle = files_.OpenImage(request.image, &result.imageSize, &result.error);
    if (image.handle == kInvalidHandle) {
        result.status = CarveStatus::CannotOpen;
        return result;
    }
    CandidateSorter sorter(files_, request.spillFolder, request.memoryBudget);
    sorter.Reserve(result.imageSize / kChunkSize + 1); // as many as whole mailboxes could hold
    if (!observer.PhaseBegins(CarvePhase::Scanning, 0)) {
        result.status = CarveStatus::Stopped;
        return result;
    }
    ImageScanner scanner(files_, image.handle, result.imageSize, request.alignment);
    ImageScan scan = scanner.Scan(
        sorter, [&observer](uint64_t done, uint64_t total) { observer.Progress(done, total); }, stop);
    result.unreadableBytes = scan.unreadableBytes;
    result.candidates = sorter.Count();
    if (scan.stopped || stop.stop_requested()) {
        result.status = CarveStatus::Stopped;
        return result;
    }
    if (!observer.PhaseBegins(CarvePhase::Sorting, sorter.Count())) {
        result.status = CarveStatus::Stopped;
        return result;
    }
    // A failed spill during the scan skips Finish, and the sorter's error serves both cases.
    if (scan.spillFailed || !sorter.Finish()) {
        result.status = CarveStatus::SpillFailed;
        result.error = sorter.Error();
        return result;
    }
    result.spillRuns = sorter.Runs();
    if (!observer.PhaseBegins(CarvePhase::Recovering, sorter.Count())) {
        result.status = CarveStatus::Stopped;
        return result;
    }
    std::string name = request.imageName.empty() ? LastPart(request.image) : request.imageName;
    GroupCarver carver(files_, image.handle, observer,
        GroupCarverSettings { JoinPath(request.outputFolder, name + "@"), request.write, request.all });
    if (!CarveGroups(sorter, carver, scan, observer, result, stop)) {
        result.status = CarveStatus::SpillFailed;
        result.error = sorter.Error();
    } else if (stop.stop_requested()) {
        result.status = CarveStatus::Stopped;
    }
    return result;
}

} // namespace vantrel
