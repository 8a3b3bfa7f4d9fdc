// Choosing, starting and stopping the backend.

#include "platform/wnd/Backend.h"

#include "platform/wnd/detail/WndState.h" // Required for: State, WndBackend, NotifyWindowGoing

#include <vector> // Required for: std::vector

namespace wnd
{
namespace detail
{

// Returns the running backend, starting one on first use under the lock: SDL first, and the null
// backend when SDL cannot be created, so callers still get a backend without a display.
WndBackend* ActiveBackend()
{
    WndState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!s.backend)
    {
        s.backend = CreateSdlBackend();
        if (!s.backend)
            s.backend = CreateNullBackend();
    }
    return s.backend.get();
}

} // namespace detail

using detail::State;
using detail::WndState;

bool Init(Backend backend)
{
    // The old backend's windows are destroyed through it before s.backend is replaced below.
    Shutdown();
    WndState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (backend == Backend::Scripted)
    {
        s.backend = detail::CreateScriptedBackend();
        return true;
    }
    s.backend = detail::CreateSdlBackend();
    if (s.backend)
        return true;
    // Init(Backend::Sdl) ends here when SDL fails: the null backend is installed so later calls
    // still have a backend, and false reports the failure.
    s.backend = detail::CreateNullBackend();
    return false;
}

void Shutdown()
{
    WndState& s = State();
    // Handles are copied under the lock and NotifyWindowGoing is called with the lock released.
    std::vector<HWND> going;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        for (auto& w : s.windows)
            going.push_back(w.get());
    }
    for (HWND hwnd : going)
        detail::NotifyWindowGoing(hwnd);
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        if (s.backend)
        {
            for (auto& w : s.windows)
                s.backend->DestroyNativeWindow(w.get());
            // A counter below zero is brought back to visible before it is reset to zero below.
            if (s.cursorCount < 0)
                s.backend->SetCursorVisible(true);
        }
        s.windows.clear();
        s.classes.clear();
        s.queue.clear();
        s.quitPending = false;
        s.quitCode = 0;
        s.cursorCount = 0;
        // Released last; the next ActiveBackend call starts SDL again.
        s.backend.reset();
    }
    // With no windows left HasFocus is false, so listeners that last heard of focus are told of
    // its loss.
    detail::UpdateFocus();
}

Backend GetBackend()
{
    // Asking may itself start a backend when none runs.
    return detail::ActiveBackend()->Kind();
}

} // namespace wnd
