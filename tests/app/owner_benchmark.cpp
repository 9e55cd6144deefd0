// Measures what carrying the analysis's progress to the window costs: the analysis of a
// full chunk table with the window's owner, against the same analysis with an owner that
// does nothing, in the same run. Prints medians and their ratio. The table is filled the
// way a run fills it, by scanning a mailbox, here one held in memory.
#include "app/application.h"
#include "app/main_form.h"
#include "engine/cdbx.h"
#include "support/mailbox_builder.h"
#include "support/memory_files.h"
#include "window/window_owner.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace vantrel;

namespace {

class SilentOwner final : public RunObserver {
public:
    void SetProgressRange(int, int) override { }
    void SetProgressPos(int) override { }
};

// Hands the progress to the window's carrier, as the window's own run does.
class WindowObserver final : public RunObserver {
public:
    explicit WindowObserver(TWindowOwner& window)
        : window_(window)
    {
    }

    void SetProgressRange(int min, int max) override { window_.SetProgressRange(min, max); }
    void SetProgressPos(int pos) override { window_.SetProgressPos(pos); }

private:
    TWindowOwner& window_;
};

// A mailbox whose scan fills the table: bare headers every 16 bytes after the signature,
// chains of four, so that a quarter of the chunks are heads.
std::vector<unsigned char> FullTableMailbox()
{
    testing::MailboxBuilder box(16 + size_t { 16 } * CDbx::kChunkCapacity + 32);
    for (uint32_t i = 0; i < CDbx::kChunkCapacity; ++i) {
        const uint32_t at = 16 * (i + 1);
        box.Put32(at, at).Put32(at + 4, 512).Put32(at + 8, 1).Put32(at + 12, i % 4 == 3 ? 0 : at + 16);
    }
    return std::move(box.Bytes());
}

// Runs the analysis on a worker thread while this thread runs the event loop, as the window does.
double AnalysisMilliseconds(CDbx& engine, RunObserver& owner)
{
    engine.SetOwner(&owner);
    std::atomic<bool> done { false };
    QElapsedTimer clock;
    clock.start();
    std::thread worker([&engine, &done] {
        engine.FindChainHeads();
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents();
    }
    worker.join();
    QCoreApplication::processEvents();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    MemoryFiles files;
    files.AddFile("full.dbx", FullTableMailbox());
    std::unique_ptr<CDbx> engine = CDbx::Create(files);
    if (!engine) {
        std::fputs("no memory for the tables\n", stderr);
        return 1;
    }
    if (!engine->ScanFile("full.dbx") || engine->chunkCount() != CDbx::kChunkCapacity) {
        std::fputs("the scan did not fill the table\n", stderr);
        return 1;
    }
    engine->SortLinks();
    TMainForm form;
    size_t shown = 0;
    form.Owner().observer = [&shown](const WindowChange& change) { shown += change.kind == WindowChange::Kind::Pos; };
    SilentOwner silent;
    WindowObserver window(form.Owner());
    std::vector<double> silentTimes, windowTimes;
    for (int round = 0; round < 7; ++round) {
        silentTimes.push_back(AnalysisMilliseconds(*engine, silent));
        form.Owner().Open();
        windowTimes.push_back(AnalysisMilliseconds(*engine, window));
        if (engine->headCount() != CDbx::kChunkCapacity / 4) {
            std::fprintf(stderr, "the analysis found %u heads\n", engine->headCount());
            return 1;
        }
    }
    double base = Median(silentTimes), shownTime = Median(windowTimes);
    std::printf("analysis of %u chunks, median of 7: silent owner %.1f ms, window owner %.1f ms, ratio %.2f\n",
        engine->chunkCount(), base, shownTime, shownTime / base);
    std::printf("positions shown on the bar: %zu in 7 runs of %u calls each\n", shown, engine->chunkCount());
    return 0;
}
