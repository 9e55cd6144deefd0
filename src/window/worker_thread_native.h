#pragma once

// The part of the worker threads that each platform does its own way; worker_thread.cpp does
// the rest. CMake picks worker_thread_posix.cpp or worker_thread_win32.cpp.
#include "window/worker_thread.h"

#include <cstdint>

namespace vantrel {

struct WorkerThreadRecord {
    uintptr_t native = 0; // the platform's thread id or handle
    WorkerThreadProc proc = nullptr;
    void* argument = nullptr;
    bool waited = false;
};

// Starts a thread with the given stack that runs `thread.proc(thread.argument)`; false when it
// cannot, and then nothing is left behind.
bool StartNativeThread(WorkerThreadRecord& thread, size_t stackSize);

// Blocks until the thread has ended.
void JoinNativeThread(WorkerThreadRecord& thread);

// Gives back what the platform holds for an ended thread.
void CloseNativeThread(WorkerThreadRecord& thread);

} // namespace vantrel
