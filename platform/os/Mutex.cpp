// Recursive mutexes owned by threads, shared by name: every handle of a name refers to one
// MutexState, which lives as long as any of those handles.

#include "platform/os/Mutex.h"

#include "platform/os/LastError.h"           // Required for: SetLastError
#include "platform/os/detail/KernelObject.h" // Required for: KernelObject, AddHandle, FindHandle

#include <chrono>             // Required for: std::chrono::milliseconds
#include <condition_variable> // Required for: std::condition_variable
#include <map>                // Required for: std::map
#include <mutex>              // Required for: std::mutex
#include <string>             // Required for: std::string
#include <thread>             // Required for: std::thread::id

namespace os
{
namespace
{

struct MutexState
{
    std::mutex lock;
    std::condition_variable released;
    std::thread::id owner; // default id: unowned
    uint32_t depth = 0;
};

struct MutexHandle : KernelObject
{
    explicit MutexHandle(std::shared_ptr<MutexState> s) : state(std::move(s)) {}

    uint32_t Wait(uint32_t timeoutMs) override
    {
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<std::mutex> guard(state->lock);
        if (state->owner == self)
        {
            ++state->depth;
            return WaitResult::Object0;
        }
        auto unowned = [this] { return state->owner == std::thread::id(); };
        if (timeoutMs == kInfinite)
            state->released.wait(guard, unowned);
        else if (!state->released.wait_for(guard, std::chrono::milliseconds(timeoutMs), unowned))
            return WaitResult::Timeout;
        state->owner = self;
        state->depth = 1;
        return WaitResult::Object0;
    }

    bool Release()
    {
        std::lock_guard<std::mutex> guard(state->lock);
        if (state->owner != std::this_thread::get_id())
            return false;
        if (--state->depth == 0)
        {
            state->owner = std::thread::id();
            state->released.notify_one();
        }
        return true;
    }

    std::shared_ptr<MutexState> state;
};

std::mutex g_NamesLock;

// Weak: the name goes with the last handle. Expired entries are swept on the next create.
std::map<std::string, std::weak_ptr<MutexState>>& Names()
{
    static std::map<std::string, std::weak_ptr<MutexState>> names;
    return names;
}

std::shared_ptr<MutexState> StateForName(const char* name)
{
    if (!name || !*name)
        return std::make_shared<MutexState>();
    std::lock_guard<std::mutex> guard(g_NamesLock);
    for (auto it = Names().begin(); it != Names().end();)
        it = it->second.expired() ? Names().erase(it) : std::next(it);
    std::weak_ptr<MutexState>& slot = Names()[name];
    std::shared_ptr<MutexState> state = slot.lock();
    if (!state)
    {
        state = std::make_shared<MutexState>();
        slot = state;
    }
    return state;
}

} // namespace

Handle CreateMutex(const char* name)
{
    return detail::AddHandle(std::make_shared<MutexHandle>(StateForName(name)));
}

bool ReleaseMutex(Handle mutex)
{
    std::shared_ptr<KernelObject> object = detail::FindHandle(mutex);
    auto* handle = dynamic_cast<MutexHandle*>(object.get());
    if (!handle)
    {
        SetLastError(ErrorCode::InvalidHandle);
        return false;
    }
    if (!handle->Release())
    {
        SetLastError(ErrorCode::NotOwner);
        return false;
    }
    return true;
}

} // namespace os
