#pragma once
// Named mutexes: recursive, owned by a thread, and shared by name within the process (every
// CreateMutex with the same name reaches the same mutex through a handle of its own).

#include "platform/os/Handle.h" // Required for: Handle

namespace os
{

// A handle to the mutex `name`, created unowned when no open handle refers to it yet. A null or
// empty name gives a private mutex. The mutex lives until its last handle is closed.
Handle CreateMutex(const char* name);

// Gives up one level of ownership. False when the calling thread does not own the mutex
// (ErrorCode::NotOwner) or the handle is not a live mutex (ErrorCode::InvalidHandle).
bool ReleaseMutex(Handle mutex);

} // namespace os
