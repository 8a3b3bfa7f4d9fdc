#pragma once
// Threads: start one with an entry function and an argument; wait for its end with
// WaitForSingleObject and give the handle back with CloseHandle (Handle.h).

#include "platform/os/Handle.h" // Required for: Handle
#include <cstdint>              // Required for: uint32_t

namespace os
{

using ThreadProc = uint32_t (*)(void* arg); // returns the thread's exit code

// Starts `fn(arg)` on a new thread at once. Null when the thread cannot be started.
Handle CreateThread(ThreadProc fn, void* arg);

} // namespace os
