#include "cli/carve_job.h"
#include "front/output_texts.h"

#include "carve/carve_record.h"
#include "carve/carve_run.h"
#include "cli/carve_report.h"
#include "cli/cli_run.h"
#include "cli/console.h"
#include "cli/progress_bar.h"
#include "cli/run_report.h"
#include "engine/eml_sink.h"
#include "front/carve_folders.h"
#include "front/run_texts.h"
#include "mail/file_names.h"
#include "output/earlier_removal.h"
#include "output/folder_destination.h"
#include "output/output_folder.h"
#include "output/utf8_path.h"

#include <map>
#include <ostream>

namespace vantrel {
namespace {

    constexpr int kProgressShift = 20; // the bar counts MiB, so that any disk fits an int

    // The writer of a group whose folder refused it: each of its messages fails to be made.
    class RefusedSink final : public MessageSink {
    public:
        explicit RefusedSink(FileError why)
            : why_(why)
        {
        }
        bool Begin(uint32_t, uint32_t, FileError* error) override
        {
            *error = why_;
            return false;
        }
        bool Append(const unsigned char*, uint32_t, FileError*) override { return false; }
        bool End(MessageOutcome, uint64_t* bytes, FileError*) override
        {
            *bytes = 0;
            return false;
        }

    private:
        FileError why_;
    };

    std::string CouldNotWrite(const std::string& folder, const DestinationProblem& problem)
    {
        return folder + "/" + problem.name + ": could not be written: " + FileErrorText(problem.error);
    }

    // The carve's observer: the phases to the report, the bytes to the bar. What an earlier
    // carve left under the image's name goes just before the first message is written. Each
    // group goes into a destination of its own, a folder as the options ask a mailbox's to be,
    // with its index and its record.
    class CarveJob final : public CarveObserver {
    public:
        CarveJob(CarveReport& report, ProgressBar& bar, const CarveRequest& request, const CliOptions& options,
            std::vector<std::string> earlier)
            : report_(report)
            , bar_(bar)
            , request_(request)
            , options_(options)
            , earlier_(std::move(earlier))
        {
        }

        bool PhaseBegins(CarvePhase phase, uint64_t candidates) override
        {
            std::string failed;
            std::vector<KeptFile> kept;
            if (phase == CarvePhase::Recovering && request_.write
                && !CarveFolders::ClearEarlier(earlier_, request_.image, &failed, &kept)) {
                refusal = "output folder " + request_.outputFolder + ": " + failed
                    + " of an earlier run could not be removed";
                return false;
            }
            for (const std::string& text : KeptTexts({}, kept, CarveReport::kLinesShown)) {
                report_.Warn(text);
            }
            report_.PhaseBegins(phase, candidates);
            bar_.SetPhase(phase == CarvePhase::Scanning ? "Carving" : "");
            return true;
        }
        MessageSink* GroupWriter(const std::string& folder, int64_t shift) override
        {
            MailboxEntry entry { request_.image, request_.imageName + "@" + ShiftName(shift), {}, {} };
            FolderForm form { options_.format, options_.names, options_.times, options_.index, options_.attachments };
            group_ = std::make_unique<FolderDestination>(PlatformFiles(), folder, form);
            // The earlier carve's files went when recovering began; the group's folder is new.
            EarlierRule rule = options_.overwrite ? EarlierRule::RemoveFirst : EarlierRule::Refuse;
            DestinationProblem problem = group_->Check(entry, rule);
            problem = problem ? problem : group_->Prepare(entry, rule);
            if (problem) {
                group_.reset();
                Problem(RefusalText(problem, folder));
                refused_ = std::make_unique<RefusedSink>(
                    problem.error != FileError::None ? problem.error : FileError::Exists);
                return refused_.get();
            }
            return &group_->Sink();
        }
        void MessageEnded(int64_t shift, const MessageReport& message) override
        {
            if (group_ == nullptr) {
                return; // the group's folder could not be made
            }
            // Only a name that the message's number does not tell is kept: one for each message
            // of a carve that names them by date or puts them in an mbox, none otherwise.
            const MessageRecord* record = group_->MessageEnded(message);
            if (record != nullptr && LeftAFile(message) && record->label != MessageFileName(message.index)) {
                labels[{ shift, message.index }] = record->label;
            }
        }
        void GroupEnded(const GroupReport& group) override
        {
            std::unique_ptr<FolderDestination> destination = std::move(group_);
            refused_.reset();
            if (group.folder.empty() || destination == nullptr) {
                return;
            }
            if (DestinationProblem problem = destination->EndMailbox(!group.stopped); problem) {
                Problem(CouldNotWrite(group.folder, problem));
            }
            const DestinationNotes& ended = destination->Notes();
            timesNotSet += ended.timesNotSet;
            for (const AttachmentFailure& failure : ended.attachmentFailures) {
                Problem(group.folder + "/" + failure.file + ": could not be written: " + FileErrorText(failure.error));
            }
            if (!ended.attachmentsLimited.empty()) {
                std::string names;
                for (const std::string& file : ended.attachmentsLimited) {
                    names += (names.empty() ? "" : ", ") + group.folder + "/" + file;
                }
                notes.push_back(AttachmentsLimitedText(names));
            }
            if (DestinationProblem problem = destination->Finish(); problem) {
                Problem(CouldNotWrite(group.folder, problem));
            }
        }
        void Progress(uint64_t done, uint64_t total) override
        {
            bar_.SetProgressRange(0, static_cast<int>(total >> kProgressShift));
            bar_.SetProgressPos(static_cast<int>(done >> kProgressShift));
        }

        std::string refusal;
        std::vector<std::string> problems; // files of the groups besides the messages' not written
        std::vector<std::string> notes; // what the groups' files hold less of than the messages
        uint32_t timesNotSet = 0;
        std::map<std::pair<int64_t, uint32_t>, std::string> labels; // where a message went, when not mail_N.eml

    private:
        void Problem(std::string text) { problems.push_back(std::move(text)); }

        CarveReport& report_;
        ProgressBar& bar_;
        const CarveRequest& request_;
        const CliOptions& options_;
        std::vector<std::string> earlier_;
        std::unique_ptr<FolderDestination> group_;
        std::unique_ptr<RefusedSink> refused_;
    };

    std::string ImageName(const std::string& image)
    {
        // Made as safe as a message file's name: it names the groups' folders.
        std::string name = SafeNameText(Utf8FromPath(PathFromUtf8(image).filename()), kMaxNameBytes);
        return name.empty() ? "image" : name;
    }

    // The sort spills there once the chunks outgrow --memory, which a long scan may reach
    // only after hours: a folder that cannot take the files is refused before the scan.
    std::string SpillProblem(const std::string& folder)
    {
        std::string problem = FolderProblem(folder);
        return problem.empty() ? problem
                               : "temporary folder " + folder + ": " + problem
                + "; the carve's sort needs it beyond --memory (" + TemporaryFolderVariable() + " names another)";
    }

    void CarveImage(const CarveRequest& request, std::vector<std::string> earlier, const CliOptions& options,
        CarveReport& report, ProgressBar& bar, const std::stop_token& stop)
    {
        if (!earlier.empty() && !options.overwrite && request.write) {
            report.Refused("output folder " + request.outputFolder + " holds the files of an earlier run ("
                + Utf8FromPath(PathFromUtf8(earlier.front()).filename()) + "); --overwrite replaces them");
            return;
        }
        CarveJob job(report, bar, request, options, std::move(earlier));
        CarveResult result = CarveRun().Run(request, job, stop);
        bar.SetPhase("");
        if (!job.refusal.empty()) {
            report.Refused(job.refusal);
        } else if (result.status == CarveStatus::CannotOpen) {
            report.Refused(FileErrorText(result.error));
        } else if (result.status == CarveStatus::SpillFailed) {
            report.Refused("a temporary file of the sort in " + request.spillFolder
                + " could not be written or read: " + FileErrorText(result.error));
        } else {
            report.Finished(result, request.spillFolder, [&job](int64_t shift, uint32_t index) {
                auto label = job.labels.find({ shift, index });
                return label != job.labels.end() ? label->second : MessageFileName(index);
            });
            if (job.timesNotSet != 0) {
                report.Warn(std::to_string(job.timesNotSet)
                    + Agreeing(job.timesNotSet, " message file keeps the run's time: its own",
                        " message files keep the run's time: theirs")
                    + " could not be set");
            }
            for (const std::string& problem : job.problems) {
                report.Refused(problem);
            }
            for (const std::string& note : job.notes) {
                report.Warn(note);
            }
        }
    }

} // namespace

int RunCarve(const CliOptions& options, std::ostream& out, std::ostream& err, std::stop_token stop)
{
    std::string spillFolder = TemporaryFolder();
    std::string problem = PrepareOutputFolder(options);
    problem = problem.empty() ? SpillProblem(spillFolder) : "output folder " + options.outputFolder + ": " + problem;
    if (!problem.empty()) {
        return RefuseCall(problem, options.json ? "images" : "", out, err);
    }
    ProgressBar bar(stderr, !options.quiet && !options.noProgress && ErrorsGoToTerminal());
    CarveFolders folders(options.outputFolder);
    nlohmann::json reports = nlohmann::json::array();
    bool failed = false;
    for (const std::string& image : options.mailboxes) {
        CarveReport report(image, options, bar, out, err);
        std::vector<std::string> earlier;
        std::string name = folders.Choose(ImageName(image), &earlier);
        CarveRequest request { image, options.outputFolder, name, spillFolder, options.carveMemory, options.carveAlign,
            !options.dryRun, options.carveAll };
        if (stop.stop_requested()) {
            report.Refused("not begun: the run was interrupted");
        } else {
            CarveImage(request, std::move(earlier), options, report, bar, stop);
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
