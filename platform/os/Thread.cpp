// Threads behind handles: waiting on the handle waits for the end of the thread; closing it
// joins an ended thread and lets a running one go on by itself.

#include "platform/os/Thread.h"

#include "platform/os/LastError.h"           // Required for: SetLastError
#include "platform/os/detail/KernelObject.h" // Required for: KernelObject, AddHandle

#include <chrono>             // Required for: std::chrono::milliseconds
#include <condition_variable> // Required for: std::condition_variable
#include <mutex>              // Required for: std::mutex
#include <system_error>       // Required for: std::system_error
#include <thread>             // Required for: std::thread

namespace os
{
namespace
{

struct ThreadState
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
};

struct ThreadHandle : KernelObject
{
    uint32_t Wait(uint32_t timeoutMs) override
    {
        std::unique_lock<std::mutex> guard(state->lock);
        auto done = [this] { return state->done; };
        if (timeoutMs == kInfinite)
            state->ended.wait(guard, done);
        else if (!state->ended.wait_for(guard, std::chrono::milliseconds(timeoutMs), done))
            return WaitResult::Timeout;
        return WaitResult::Object0;
    }

    void OnClose() override
    {
        if (!thread.joinable())
            return;
        bool done;
        {
            std::lock_guard<std::mutex> guard(state->lock);
            done = state->done;
        }
        if (done && thread.get_id() != std::this_thread::get_id())
            thread.join(); // only the return from the entry function is left to wait for
        else
            thread.detach();
    }

    ~ThreadHandle() override
    {
        if (thread.joinable())
            thread.detach();
    }

    std::shared_ptr<ThreadState> state = std::make_shared<ThreadState>();
    std::thread thread;
};

} // namespace

Handle CreateThread(ThreadProc fn, void* arg)
{
    if (!fn)
    {
        SetLastError(ErrorCode::InvalidParameter);
        return nullptr;
    }
    auto handle = std::make_shared<ThreadHandle>();
    std::shared_ptr<ThreadState> state = handle->state;
    try
    {
        handle->thread = std::thread(
            [fn, arg, state]
            {
                fn(arg); // nobody asks for the exit code
                std::lock_guard<std::mutex> guard(state->lock);
                state->done = true;
                state->ended.notify_all();
            });
    }
    catch (const std::system_error&)
    {
        SetLastError(ErrorCode::GenFailure);
        return nullptr;
    }
    return detail::AddHandle(std::move(handle));
}

} // namespace os
