// vantrel-view-bench MAILBOX [NEEDLE]: opens a mailbox in the viewer's model as the viewer does,
// and prints when the first rows came, when the list was complete and, with a needle, how
// long a search of every message took. Times in seconds from the start of the open.
#include "viewer/viewer_model.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: vantrel-view-bench MAILBOX [NEEDLE]\n", stderr);
        return 2;
    }
    std::mutex mutex;
    std::condition_variable woken;
    bool awake = false;
    vantrel::ViewerModel model(vantrel::PlatformFiles(), [&] {
        std::lock_guard lock(mutex);
        awake = true;
        woken.notify_all();
    });
    auto settle = [&](auto&& busy, auto&& onUpdate) {
        while (busy()) {
            std::unique_lock lock(mutex);
            woken.wait_for(lock, std::chrono::milliseconds(20), [&] { return awake; });
            awake = false;
            lock.unlock();
            model.Update();
            onUpdate();
        }
        model.Update();
    };
    Clock::time_point start = Clock::now();
    if (!model.Open(argv[1])) {
        std::fprintf(stderr, "vantrel-view-bench: %s\n", model.Progress().c_str());
        return 1;
    }
    double firstRows = -1;
    settle([&] { return model.Reading(); },
        [&] {
            if (firstRows < 0 && model.ShownCount() != 0) {
                firstRows = Since(start);
            }
        });
    std::printf("first_rows %.3f\ncomplete %.3f\nrows %zu\n", firstRows, Since(start), model.ShownCount());
    if (argc > 2) {
        Clock::time_point searched = Clock::now();
        model.Search(argv[2]);
        settle([&] { return model.Searching(); }, [] {});
        std::printf("search %.3f\nmatches %zu\n", Since(searched), model.ShownCount());
    }
    return model.Progress().empty() ? 0 : 1;
}
