/*
 * Creates, joins and releases worker threads on top of the platform's native functions. The caller
 * holds the handle until ReleaseWorkerThread deletes the record, after which it must not be used.
 * `liveThreads` rises after a successful start and falls at the release.
 */
#include "window/worker_thread.h"

#include "window/worker_thread_native.h"

#include <atomic>
#include <new>

namespace vantrel {
namespace {

    std::atomic<int> liveThreads { 0 };

} // namespace

WorkerThread CreateWorkerThread(WorkerThreadProc proc, void* argument, size_t stackSize)
{
    auto* thread = new (std::nothrow) WorkerThreadRecord;
    if (thread == nullptr) {
        return nullptr;
    }
    thread->proc = proc;
    thread->argument = argument;
    if (!StartNativeThread(*thread, stackSize)) {
        delete thread;
        return nullptr;
    }
    liveThreads.fetch_add(1);
    return thread;
}

void WaitForWorkerThread(WorkerThread thread)
{
    if (thread != nullptr && !thread->waited) {
        JoinNativeThread(*thread);
        // Lets ReleaseWorkerThread follow an earlier wait without a second join, which POSIX
        // leaves undefined.
        thread->waited = true;
    }
}

void ReleaseWorkerThread(WorkerThread thread)
{
    if (thread == nullptr) {
        return;
    }
    WaitForWorkerThread(thread);
    CloseNativeThread(*thread);
    liveThreads.fetch_sub(1);
    delete thread;
}

int LiveWorkerThreads()
{
    return liveThreads.load();
}

} // namespace vantrel
