/*
 * Runs a worker on a Win32 thread and keeps its handle in the record's `native`. Waiting does not
 * close that handle, so CloseNativeThread has to follow JoinNativeThread.
 */
#include "window/worker_thread_native.h"

#include <windows.h>

namespace vantrel {
namespace {

    DWORD WINAPI RunWorker(LPVOID record)
    {
        auto* thread = static_cast<WorkerThreadRecord*>(record);
        return static_cast<DWORD>(thread->proc(thread->argument));
    }

    HANDLE HandleOf(const WorkerThreadRecord& thread)
    {
        return reinterpret_cast<HANDLE>(thread.native);
    }

} // namespace

// The stack size is the thread's reserve, as the process's default stack is: 1 MiB.
bool StartNativeThread(WorkerThreadRecord& thread, size_t stackSize)
{
    // Without STACK_SIZE_PARAM_IS_A_RESERVATION the size would set the stack committed at the
    // start, not the reserve.
    HANDLE handle = CreateThread(nullptr, stackSize, RunWorker, &thread, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    thread.native = reinterpret_cast<uintptr_t>(handle);
    return handle != nullptr;
}

void JoinNativeThread(WorkerThreadRecord& thread)
{
    WaitForSingleObject(HandleOf(thread), INFINITE);
}

void CloseNativeThread(WorkerThreadRecord& thread)
{
    CloseHandle(HandleOf(thread));
}

} // namespace vantrel
