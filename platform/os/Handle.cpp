// The table of live handles and the calls every kind of handle shares.

#include "platform/os/Handle.h"

#include "platform/os/LastError.h"           // Required for: SetLastError
#include "platform/os/detail/KernelObject.h" // Required for: KernelObject

#include <mutex>         // Required for: std::mutex
#include <unordered_map> // Required for: std::unordered_map

namespace os
{
namespace
{

std::mutex& TableLock()
{
    static std::mutex lock;
    return lock;
}

// Leaked on purpose: handles may still be closed by other static destructors at exit.
std::unordered_map<KernelObject*, std::shared_ptr<KernelObject>>& Table()
{
    static auto* table = new std::unordered_map<KernelObject*, std::shared_ptr<KernelObject>>;
    return *table;
}

} // namespace

namespace detail
{

Handle AddHandle(std::shared_ptr<KernelObject> object)
{
    Handle handle = object.get();
    std::lock_guard<std::mutex> guard(TableLock());
    Table().emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<KernelObject> FindHandle(Handle handle)
{
    std::lock_guard<std::mutex> guard(TableLock());
    auto it = Table().find(handle);
    return it == Table().end() ? nullptr : it->second;
}

} // namespace detail

uint32_t WaitForSingleObject(Handle handle, uint32_t timeoutMs)
{
    std::shared_ptr<KernelObject> object = detail::FindHandle(handle);
    if (!object)
    {
        SetLastError(ErrorCode::InvalidHandle);
        return WaitResult::Failed;
    }
    return object->Wait(timeoutMs);
}

bool CloseHandle(Handle handle)
{
    std::shared_ptr<KernelObject> object;
    {
        std::lock_guard<std::mutex> guard(TableLock());
        auto it = Table().find(handle);
        if (it != Table().end())
        {
            object = std::move(it->second);
            Table().erase(it);
        }
    }
    if (!object)
    {
        SetLastError(ErrorCode::InvalidHandle);
        return false;
    }
    object->OnClose(); // outside the table lock: a thread handle may join here
    return true;
}

} // namespace os
