// The keyboard sink and the focus listeners.

#include "platform/wnd/KeyboardSink.h"

#include "platform/wnd/detail/WndState.h" // Required for: State

#include <algorithm> // Required for: std::find
#include <mutex>     // Required for: std::mutex
#include <utility>   // Required for: std::pair
#include <vector>    // Required for: std::vector

namespace wnd
{
namespace
{

using Listener = std::pair<FocusSinkFn, void*>;

struct Sinks
{
    std::mutex lock;
    KeyboardSinkFn keyboard = nullptr;
    void* keyboardUser = nullptr;
    std::vector<Listener> focus;
    bool lastFocus = false; // what the listeners were told last
};

Sinks& GetSinks()
{
    static Sinks* sinks = new Sinks; // leaked: listeners may unregister from static destructors
    return *sinks;
}

} // namespace

void SetKeyboardSink(KeyboardSinkFn fn, void* user)
{
    Sinks& s = GetSinks();
    std::lock_guard<std::mutex> guard(s.lock);
    s.keyboard = fn;
    s.keyboardUser = fn ? user : nullptr;
}

void AddFocusListener(FocusSinkFn fn, void* user)
{
    if (!fn)
        return;
    Sinks& s = GetSinks();
    std::lock_guard<std::mutex> guard(s.lock);
    s.focus.emplace_back(fn, user);
}

void RemoveFocusListener(FocusSinkFn fn, void* user)
{
    Sinks& s = GetSinks();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = std::find(s.focus.begin(), s.focus.end(), Listener(fn, user));
    if (it != s.focus.end())
        s.focus.erase(it);
}

bool HasFocus()
{
    detail::WndState& state = detail::State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    for (const auto& w : state.windows)
        if (w->focused)
            return true;
    return false;
}

namespace detail
{

void UpdateFocus()
{
    const bool focused = HasFocus();
    Sinks& s = GetSinks();
    std::vector<Listener> listeners;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (focused == s.lastFocus)
            return;
        s.lastFocus = focused;
        listeners = s.focus; // a copy: a listener may remove itself
    }
    for (const Listener& l : listeners)
        l.first(l.second, focused);
}

void NotifyKey(int sdlScancode, bool down, bool repeat)
{
    Sinks& s = GetSinks();
    KeyboardSinkFn fn;
    void* user;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        fn = s.keyboard;
        user = s.keyboardUser;
    }
    if (fn)
        fn(user, KeyEvent{sdlScancode, down, repeat});
}

} // namespace detail
} // namespace wnd
