#pragma once
// Kernel object handles: mutexes and threads share one handle type, one wait and one close, as
// the code written against the original kernel expects.

#include <cstdint> // Required for: uint32_t

namespace os
{

struct KernelObject;
using Handle = KernelObject*; // null is the invalid handle

constexpr uint32_t kInfinite = 0xFFFFFFFF; // wait without a time-out

namespace WaitResult
{
constexpr uint32_t Object0 = 0x000;     // signalled: the mutex is owned, the thread has ended
constexpr uint32_t Timeout = 0x102;     // the time-out passed first
constexpr uint32_t Failed = 0xFFFFFFFF; // not a live handle
} // namespace WaitResult

// Mutex: waits for ownership (recursive: the owner gets it again at once). Thread: waits for its
// end. The time-out is in milliseconds of real time; 0 only tests.
uint32_t WaitForSingleObject(Handle handle, uint32_t timeoutMs);

// Gives the handle back; the object goes when its last handle is closed. A thread that still runs
// keeps running. False (ErrorCode::InvalidHandle) for a handle that is not live.
bool CloseHandle(Handle handle);

} // namespace os
