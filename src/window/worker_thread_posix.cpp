#include "window/worker_thread.h"

#include <atomic>
#include <new>
#include <pthread.h>

namespace vantrel {

struct WorkerThreadRecord {
    pthread_t id {};
    WorkerThreadProc proc = nullptr;
    void* argument = nullptr;
    bool waited = false;
};

namespace {

    std::atomic<int> liveThreads { 0 };

    void* RunWorker(void* record)
    {
        auto* thread = static_cast<WorkerThreadRecord*>(record);
        thread->proc(thread->argument);
        return nullptr;
    }

    // Creates the thread with the given stack; false leaves nothing behind.
    bool StartThread(WorkerThreadRecord* thread, size_t stackSize)
    {
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) {
            return false;
        }
        bool started = pthread_attr_setstacksize(&attributes, stackSize) == 0
            && pthread_create(&thread->id, &attributes, RunWorker, thread) == 0;
        pthread_attr_destroy(&attributes);
        return started;
    }

} // namespace

WorkerThread CreateWorkerThread(WorkerThreadProc proc, void* argument, size_t stackSize)
{
    auto* thread = new (std::nothrow) WorkerThreadRecord;
    if (thread == nullptr) {
        return nullptr;
    }
    thread->proc = proc;
    thread->argument = argument;
    if (!StartThread(thread, stackSize)) {
        delete thread;
        return nullptr;
    }
    liveThreads.fetch_add(1);
    return thread;
}

void WaitForWorkerThread(WorkerThread thread)
{
    if (thread != nullptr && !thread->waited) {
        pthread_join(thread->id, nullptr);
        thread->waited = true;
    }
}

void ReleaseWorkerThread(WorkerThread thread)
{
    if (thread == nullptr) {
        return;
    }
    WaitForWorkerThread(thread);
    liveThreads.fetch_sub(1);
    delete thread;
}

int LiveWorkerThreads()
{
    return liveThreads.load();
}

} // namespace vantrel
