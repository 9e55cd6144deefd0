#include "window/worker_thread.h"

#include <atomic>
#include <new>
#include <windows.h>

namespace vantrel {

struct WorkerThreadRecord {
    HANDLE handle = nullptr;
    WorkerThreadProc proc = nullptr;
    void* argument = nullptr;
    bool waited = false;
};

namespace {

    std::atomic<int> liveThreads { 0 };

    DWORD WINAPI RunWorker(LPVOID record)
    {
        auto* thread = static_cast<WorkerThreadRecord*>(record);
        return static_cast<DWORD>(thread->proc(thread->argument));
    }

} // namespace

// The stack size is the thread's reserve, as the process's default stack is: 1 MiB.
WorkerThread CreateWorkerThread(WorkerThreadProc proc, void* argument, size_t stackSize)
{
    auto* thread = new (std::nothrow) WorkerThreadRecord;
    if (thread == nullptr) {
        return nullptr;
    }
    thread->proc = proc;
    thread->argument = argument;
    thread->handle = CreateThread(nullptr, stackSize, RunWorker, thread, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread->handle == nullptr) {
        delete thread;
        return nullptr;
    }
    liveThreads.fetch_add(1);
    return thread;
}

void WaitForWorkerThread(WorkerThread thread)
{
    if (thread != nullptr && !thread->waited) {
        WaitForSingleObject(thread->handle, INFINITE);
        thread->waited = true;
    }
}

void ReleaseWorkerThread(WorkerThread thread)
{
    if (thread == nullptr) {
        return;
    }
    WaitForWorkerThread(thread);
    CloseHandle(thread->handle);
    liveThreads.fetch_sub(1);
    delete thread;
}

int LiveWorkerThreads()
{
    return liveThreads.load();
}

} // namespace vantrel
