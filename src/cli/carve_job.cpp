#include "cli/carve_job.h"

#include "carve/carve_run.h"
#include "cli/carve_report.h"
#include "cli/console.h"
#include "cli/progress_bar.h"
#include "cli/run_report.h"
#include "front/run_texts.h"
#include "front/utf8_path.h"
#include "mail/file_names.h"

#include <filesystem>
#include <map>
#include <ostream>

namespace vantrel {
namespace {

    namespace fs = std::filesystem;

    constexpr int kProgressShift = 20; // the bar counts MiB, so that any disk fits an int

    // The carve's observer: the phases to the report, the bytes to the bar.
    class CarveJob final : public CarveObserver {
    public:
        CarveJob(CarveReport& report, ProgressBar& bar)
            : report_(report)
            , bar_(bar)
        {
        }

        void PhaseBegins(CarvePhase phase, uint64_t candidates) override
        {
            report_.PhaseBegins(phase, candidates);
            bar_.SetPhase(phase == CarvePhase::Scanning ? "Carving" : "");
        }
        void Progress(uint64_t done, uint64_t total) override
        {
            bar_.SetProgressRange(0, static_cast<int>(total >> kProgressShift));
            bar_.SetProgressPos(static_cast<int>(done >> kProgressShift));
        }

    private:
        CarveReport& report_;
        ProgressBar& bar_;
    };

    // Images of the same name get name, name_2, ... in the groups' folder names.
    std::string ImageName(const std::string& image, std::map<std::string, int>& uses)
    {
        // Made as safe as a message file's name: it names the groups' folders.
        std::string name = SafeNameText(Utf8FromPath(PathFromUtf8(image).filename()), kMaxNameBytes);
        if (name.empty()) {
            name = "image";
        }
        int use = ++uses[name];
        return use == 1 ? name : name + "_" + std::to_string(use);
    }

    std::string PrepareFolder(const CliOptions& options)
    {
        if (options.dryRun) {
            return {};
        }
        std::error_code error;
        fs::create_directories(options.outputFolder, error);
        return FolderProblem(options.outputFolder);
    }

    // The sort spills there once the chunks outgrow --memory, which a long scan may reach
    // only after hours: a folder that cannot take the files is refused before the scan.
    std::string SpillProblem(const std::string& folder)
    {
        std::string problem = FolderProblem(folder);
        return problem.empty() ? problem
                               : "temporary folder " + folder + ": " + problem
                + "; the carve's sort needs it beyond --memory (TMPDIR names another)";
    }

    void CarveImage(const CarveRequest& request, CarveReport& report, ProgressBar& bar, std::stop_token stop)
    {
        CarveJob job(report, bar);
        CarveResult result = CarveRun().Run(request, job, std::move(stop));
        bar.SetPhase("");
        if (result.status == CarveStatus::CannotOpen) {
            report.Refused(FileErrorText(result.error));
        } else if (result.status == CarveStatus::SpillFailed) {
            report.Refused("a temporary file of the sort in " + request.spillFolder
                + " could not be written or read: " + FileErrorText(result.error));
        } else {
            report.Finished(result, request.spillFolder);
        }
    }

} // namespace

int RunCarve(const CliOptions& options, std::ostream& out, std::ostream& err, std::stop_token stop)
{
    std::string spillFolder = TemporaryFolder();
    std::string problem = PrepareFolder(options);
    problem = problem.empty() ? SpillProblem(spillFolder) : "output folder " + options.outputFolder + ": " + problem;
    if (!problem.empty()) {
        return RefuseCall(problem, options.json ? "images" : "", out, err);
    }
    ProgressBar bar(stderr, !options.quiet && !options.noProgress && ErrorsGoToTerminal());
    std::map<std::string, int> uses;
    nlohmann::json reports = nlohmann::json::array();
    bool failed = false;
    for (const std::string& image : options.mailboxes) {
        CarveReport report(image, options, bar, out, err);
        CarveRequest request { image, options.outputFolder, ImageName(image, uses), spillFolder, options.carveMemory,
            options.carveAlign, !options.dryRun, options.carveAll };
        if (stop.stop_requested()) {
            report.Refused("not begun: the run was interrupted");
        } else {
            CarveImage(request, report, bar, stop);
        }
        failed = failed || report.Failed();
        reports.push_back(report.Json());
    }
    if (options.json) {
        auto hold = bar.Hold();
        out << nlohmann::json { { "images", reports } }.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
            << '\n'
            << std::flush;
    }
    if (InterruptSignal() != 0) {
        return kExitSignalBase + InterruptSignal();
    }
    return failed ? kExitFailed : kExitOk;
}

} // namespace vantrel
