#pragma once

#include <cstddef>

namespace vantrel {

// The worker's own stack, sized explicitly: 1 MiB, the default of a Windows process; Linux would give 8 MiB.
inline constexpr size_t kWorkerStackSize = 1u << 20;

struct WorkerThreadRecord;
using WorkerThread = WorkerThreadRecord*;
using WorkerThreadProc = int (*)(void* argument);

// Starts `proc(argument)` on a new thread that runs at once; null when it cannot be created.
WorkerThread CreateWorkerThread(WorkerThreadProc proc, void* argument, size_t stackSize = kWorkerStackSize);

// Blocks until the thread has ended, without a time-out. Once per handle.
void WaitForWorkerThread(WorkerThread thread);

// Gives the handle back. A thread not yet waited for is waited for first, so that no thread
// outlives its handle: callers release only a thread that has nothing left but to return.
void ReleaseWorkerThread(WorkerThread thread);

// Handles created and not yet released, in this process.
int LiveWorkerThreads();

} // namespace vantrel
