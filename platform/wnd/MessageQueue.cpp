// The message queue, and the step that turns window-system events into messages.

#include "platform/wnd/MessageQueue.h"

#include "platform/os/LastError.h"        // Required for: SetLastError
#include "platform/os/Text.h"             // Required for: Cp1252FromUtf8
#include "platform/wnd/detail/WndState.h" // Required for: State, InputEvent, NotifyKey, UpdateFocus

namespace wnd
{

using detail::InputEvent;
using detail::State;
using detail::WndState;

namespace
{

// A null hwnd matches any window, and a 0,0 filter any message number; otherwise the range is
// inclusive, so KeyDown..Char (0x100..0x102) takes KeyDown, KeyUp and Char.
bool Matches(const Msg& m, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (hwnd && m.hwnd != hwnd)
        return false;
    return (filterMin == 0 && filterMax == 0) || (m.message >= filterMin && m.message <= filterMax);
}

// Caller holds the lock.
void Append(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // New messages go to the back; only TranslateMessage puts one at the front.
    State().queue.push_back(Msg{hwnd, message, wParam, lParam});
}

void Deliver(const InputEvent& e)
{
    // The keyboard sink is told even when no window takes the event.
    if (e.kind == InputEvent::Kind::Key)
        detail::NotifyKey(e.scancode, e.down,
                          e.repeat); // before the message, whatever the engine does with it
    if (e.windowGone)
        return; // not to be passed on to whichever window is left

    bool focusChanged = false;
    {
        WndState& s = State();
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        HWND target = e.window;
        // Key and text events that name no window go to the focused window, or the only one.
        if (!target && (e.kind == InputEvent::Kind::Key || e.kind == InputEvent::Kind::Text))
            target = detail::FocusedOrOnlyWindow();
        // Events for a dead window or one being destroyed are dropped.
        if (!detail::IsLive(target) || target->destroying)
            return;
        switch (e.kind)
        {
        case InputEvent::Kind::Key:
        {
            // Repeat count 1: an auto-repeat press gives 1 | 1<<30, any release 1 | 1<<30 | 1<<31.
            LPARAM lParam = 1;
            if (e.repeat)
                lParam |= kKeyPreviouslyDown;
            if (!e.down)
                lParam |= kKeyPreviouslyDown | kKeyTransitionUp;
            Append(target, e.down ? Message::KeyDown : Message::KeyUp,
                   detail::VirtualKeyFromScancode(e.scancode), lParam);
            break;
        }
        case InputEvent::Kind::Text:
            // Each Windows-1252 byte becomes one Char message with repeat count 1.
            for (char c : os::Cp1252FromUtf8(e.text))
                Append(target, Message::Char, static_cast<unsigned char>(c), 1);
            break;
        case InputEvent::Kind::Close:
            Append(target, Message::Close, 0, 0);
            break;
        case InputEvent::Kind::Focus:
            // Gaining focus clears the flag on every other window first, so this path leaves one
            // window focused.
            if (e.focused)
                for (auto& w : s.windows)
                    w->focused = false;
            target->focused = e.focused;
            Append(target, e.focused ? Message::SetFocus : Message::KillFocus, 0, 0);
            focusChanged = true;
            break;
        case InputEvent::Kind::Size:
            Append(
                target, Message::Size, 0,
                static_cast<LPARAM>((static_cast<uint32_t>(e.height & 0xFFFF) << 16) | (e.width & 0xFFFF)));
            break;
        }
    }
    // Called after the lock is released, since it runs the focus listeners.
    if (focusChanged)
        detail::UpdateFocus();
}

} // namespace

namespace detail
{

// Events are collected under the lock and delivered afterwards, one at a time, so Deliver can call
// the sinks with the lock released.
void Pump()
{
    std::vector<InputEvent> events;
    {
        WndState& s = State();
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        ActiveBackend()->Collect(events);
    }
    for (const InputEvent& e : events)
        Deliver(e);
}

} // namespace detail

bool PeekMessage(Msg* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg)
        return false;
    // Pumping first queues events that arrived since the last call.
    detail::Pump();
    WndState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // The first matching message in queue order is taken; the others keep their places.
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it)
    {
        if (Matches(*it, hwnd, filterMin, filterMax))
        {
            *msg = *it;
            if (removeFlags & PeekFlags::Remove)
                s.queue.erase(it);
            return true;
        }
    }
    // Quit is a flag, not a queued message: it is returned only after every matching queued
    // message, and repeated posts leave one Quit.
    if (s.quitPending && Matches(Msg{nullptr, Message::Quit, 0, 0}, nullptr, filterMin, filterMax))
    {
        *msg = Msg{nullptr, Message::Quit, static_cast<WPARAM>(static_cast<intptr_t>(s.quitCode)), 0};
        if (removeFlags & PeekFlags::Remove)
            s.quitPending = false;
        return true;
    }
    return false;
}

int GetMessage(Msg* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg)
        return -1;
    // Returns 1 for a message, 0 for Quit, and -1 when msg is null or the wait fails.
    for (;;)
    {
        if (PeekMessage(msg, hwnd, filterMin, filterMax, PeekFlags::Remove))
            return msg->message == Message::Quit ? 0 : 1;
        // Short waits, so that messages posted from other threads are seen as well.
        if (!detail::ActiveBackend()->WaitForEvent(10))
            return -1;
    }
}

bool TranslateMessage(const Msg* msg)
{
    if (!msg || msg->message != Message::KeyDown)
        return false;
    // Only these four keys make a Char here.
    switch (msg->wParam)
    {
    case VirtualKey::Back:
    case VirtualKey::Tab:
    case VirtualKey::Return:
    case VirtualKey::Escape:
        break;
    default:
        return false; // printable characters arrive as text input
    }
    WndState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (msg->hwnd && !detail::IsLive(msg->hwnd))
        return false;
    // The virtual-key codes of these four keys are their character codes.
    s.queue.push_front(Msg{msg->hwnd, Message::Char, msg->wParam, msg->lParam});
    return true;
}

LRESULT DispatchMessage(const Msg* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    // The procedure is copied under the lock and called after it is released, so it can post or
    // destroy windows.
    WndProc proc;
    {
        WndState& s = State();
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        if (!detail::IsLive(msg->hwnd))
            return 0;
        proc = msg->hwnd->proc;
    }
    return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WndState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // A null hwnd posts a message to the thread rather than to a window.
    if (hwnd && !detail::IsLive(hwnd))
    {
        os::SetLastError(os::ErrorCode::InvalidWindowHandle);
        return false;
    }
    Append(hwnd, message, wParam, lParam);
    return true;
}

void PostQuitMessage(int exitCode)
{
    WndState& s = State();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Only the last exit code is kept.
    s.quitPending = true;
    s.quitCode = exitCode;
}

} // namespace wnd
