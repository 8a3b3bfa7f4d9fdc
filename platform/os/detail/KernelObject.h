#pragma once
// Inside the os module only: what a Handle points to, and the table of live handles that lets a
// closed or foreign handle fail with a code instead of being dereferenced.

#include "platform/os/Handle.h" // Required for: Handle, WaitResult
#include <memory>               // Required for: std::shared_ptr

namespace os
{

struct KernelObject
{
    virtual ~KernelObject() = default;
    virtual uint32_t Wait(uint32_t timeoutMs) = 0; // a WaitResult value
    virtual void OnClose() {}                      // the handle is being given back
};

namespace detail
{

// Registers a new object and returns its handle.
Handle AddHandle(std::shared_ptr<KernelObject> object);
// The object behind a live handle (kept alive while the caller holds it), else null.
std::shared_ptr<KernelObject> FindHandle(Handle handle);

} // namespace detail
} // namespace os
