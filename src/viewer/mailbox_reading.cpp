/*
 * Runs the recovery engine over one mailbox with a sink that keeps just headers, and turns what
 * the engine reports into list rows. The run feeds each message to the HeadingSink and tells the
 * observer, which reads the header back from that same sink and passes a finished row to the
 * listener.
 */
#include "viewer/mailbox_reading.h"

#include "mail/mime_message.h"
#include "viewer/heading_sink.h"
#include "viewer/message_cells.h"
#include "viewer/viewer_texts.h"

namespace vantrel {
namespace {

    class ReadingObserver final : public RunObserver {
    public:
        ReadingObserver(const RecoveryRun& run, const HeadingSink& sink, uint32_t mailbox, ReadingListener& listener)
            : run_(run)
            , sink_(sink)
            , mailbox_(mailbox)
            , listener_(listener)
        {
        }

        bool PhaseBegins(Phase phase, const RunCounts& /*counts*/) override
        {
            phase_ = phase;
            // A value outside 0 to 1000, so a phase's first position is reported even where it
            // equals the last one of the phase before.
            perMille_ = -1;
            if (phase == Phase::Recovering && run_.Engine() != nullptr) {
                listener_.HeadsFound(mailbox_, run_.Engine()->heads());
            }
            return true;
        }

        void MessageEnded(const MessageReport& report) override
        {
            MessageRow row;
            row.mailbox = mailbox_;
            row.index = report.index;
            row.head = report.head;
            row.size = report.bytes;
            row.read = true;
            row.incomplete = report.outcome == MessageOutcome::ChainBroken;
            // This is a view into the sink, so it must be used up before the sink begins another
            // message.
            std::span<const unsigned char> header = sink_.Header();
            FillHeading(row, ParseMime(header), header);
            listener_.MessageRead(std::move(row));
        }

        void SetProgressRange(int min, int max) override
        {
            min_ = min;
            max_ = max;
        }

        void SetProgressPos(int pos) override
        {
            int span = max_ - min_;
            // An empty range counts as finished and avoids dividing by zero. With a range of 200
            // to 600, position 300 gives 100 * 1000 / 400 = 250; the 64-bit product cannot
            // overflow.
            int perMille = span <= 0 ? 1000 : static_cast<int>((int64_t { pos } - min_) * 1000 / span);
            if (perMille != perMille_) {
                perMille_ = perMille;
                listener_.Progress(mailbox_, phase_, perMille);
            }
        }

    private:
        const RecoveryRun& run_;
        const HeadingSink& sink_;
        uint32_t mailbox_;
        ReadingListener& listener_;
        Phase phase_ = Phase::Scanning;
        int min_ = 0;
        int max_ = 0;
        int perMille_ = -1;
    };

} // namespace

RunResult ReadMailbox(
    FileApi& files, const std::string& path, uint32_t mailbox, ReadingListener& listener, std::stop_token stop)
{
    RecoveryRun run(files);
    HeadingSink sink;
    // The observer keeps references to the run and the sink, so both are declared before it and
    // outlive it.
    ReadingObserver observer(run, sink, mailbox, listener);
    RunRequest request { path, {}, true, true };
    return run.Run(request, observer, sink, std::move(stop));
}

} // namespace vantrel
