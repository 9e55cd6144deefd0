/*
 * Runs a worker on a POSIX thread and keeps its id in the record's `native`. The new thread reads
 * the record itself, so the record must not be deleted before the join.
 */
#include "window/worker_thread_native.h"

#include <pthread.h>

namespace vantrel {
namespace {

    void* RunWorker(void* record)
    {
        auto* thread = static_cast<WorkerThreadRecord*>(record);
        thread->proc(thread->argument);
        return nullptr;
    }

} // namespace

bool StartNativeThread(WorkerThreadRecord& thread, size_t stackSize)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    pthread_t id {};
    // A stack size below the system's minimum makes the first call fail, and then no thread is
    // created.
    bool started = pthread_attr_setstacksize(&attributes, stackSize) == 0
        && pthread_create(&id, &attributes, RunWorker, &thread) == 0;
    pthread_attr_destroy(&attributes);
    thread.native = static_cast<uintptr_t>(id);
    return started;
}

void JoinNativeThread(WorkerThreadRecord& thread)
{
    pthread_join(static_cast<pthread_t>(thread.native), nullptr);
}

void CloseNativeThread(WorkerThreadRecord& /*thread*/)
{
    // A joined POSIX thread holds nothing more.
}

} // namespace vantrel
