// Measures what carrying the analysis's progress to the window costs: the analysis of a
// full chunk table with the window's owner, against the same analysis with an owner that
// does nothing, in the same run. Prints medians and their ratio.
#include "app/application.h"
#include "app/main_form.h"
#include "app/window_owner.h"
#include "engine/cdbx.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

using namespace vantrel;

namespace {

class SilentOwner final : public IDbxOwner {
public:
    void SetProgressRange(int, int) override { }
    void SetProgressPos(int) override { }
};

// A full table: chains of four chunks, so that a quarter of the chunks are heads.
void FillTables(CDbx& engine)
{
    engine.chunkCount = CDbx::kChunkCapacity;
    for (uint32_t i = 0; i < engine.chunkCount; ++i) {
        engine.chunkOffsets[i] = 16 * i;
        engine.chunkLinks[i] = i % 4 == 3 ? 0 : 16 * (i + 1);
    }
    engine.SortLinks();
}

// Runs the analysis on a worker thread while this thread runs the event loop, as the window does.
double AnalysisMilliseconds(CDbx& engine, IDbxOwner& owner)
{
    engine.heads.clear();
    engine.headCount = 0;
    engine.owner = &owner;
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
    std::unique_ptr<CDbx> engine = CDbx::Create();
    if (!engine) {
        std::fputs("no memory for the tables\n", stderr);
        return 1;
    }
    FillTables(*engine);
    TMainForm form;
    size_t shown = 0;
    form.Owner().observer = [&shown](const WindowChange& change) { shown += change.kind == WindowChange::Kind::Pos; };
    SilentOwner silent;
    std::vector<double> silentTimes, windowTimes;
    for (int round = 0; round < 7; ++round) {
        silentTimes.push_back(AnalysisMilliseconds(*engine, silent));
        form.Owner().Open();
        windowTimes.push_back(AnalysisMilliseconds(*engine, form.Owner()));
    }
    double base = Median(silentTimes), window = Median(windowTimes);
    std::printf("analysis of %u chunks, median of 7: silent owner %.1f ms, window owner %.1f ms, ratio %.2f\n",
        engine->chunkCount, base, window, window / base);
    std::printf("positions shown on the bar: %zu in 7 runs of %u calls each\n", shown, engine->chunkCount);
    return 0;
}
