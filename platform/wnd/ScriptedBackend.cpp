// The scripted backend for tests (events queued by the test, a screen of a set size, windows
// that exist only as records) and the null backend that stands in when SDL cannot start.

#include "platform/wnd/ScriptedBackend.h"

#include "platform/wnd/detail/WndState.h" // Required for: WndBackend, InputEvent, State

namespace wnd::detail
{
namespace
{

class ScriptedBackend : public WndBackend
{
public:
    Backend Kind() const override { return Backend::Scripted; }

    bool CreateNativeWindow(Window* window, const CreateParams& p) override
    {
        window->outer = {p.x, p.y, p.x + p.width, p.y + p.height};
        window->focused = true;
        return true;
    }

    void DestroyNativeWindow(Window*) override {}

    void GetClientSize(Window* window, int* width, int* height) override
    {
        *width = window->outer.right - window->outer.left; // no frame
        *height = window->outer.bottom - window->outer.top;
    }

    void GetOuterRect(Window* window, Rect* rect) override { *rect = window->outer; }

    void GetScreenSize(int* width, int* height) override
    {
        *width = screenWidth;
        *height = screenHeight;
    }

    void SetCursorVisible(bool) override {}

    void Collect(std::vector<InputEvent>& events) override
    {
        events.insert(events.end(), pending.begin(), pending.end());
        pending.clear();
    }

    bool WaitForEvent(int) override { return false; } // nothing can arrive while we wait

    std::vector<InputEvent> pending;
    int screenWidth = 1280;
    int screenHeight = 1024;
};

class NullBackend : public ScriptedBackend
{
public:
    Backend Kind() const override { return Backend::Sdl; } // what was asked for, and failed
    bool CreateNativeWindow(Window*, const CreateParams&) override { return false; }
    void GetScreenSize(int* width, int* height) override { *width = *height = 0; }
};

// Caller holds the lock. Null unless the scripted backend is the active one.
ScriptedBackend* Scripted()
{
    WndBackend* backend = State().backend.get();
    return backend && backend->Kind() == Backend::Scripted ? static_cast<ScriptedBackend*>(backend) : nullptr;
}

void Queue(const InputEvent& e)
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    if (ScriptedBackend* s = Scripted())
        s->pending.push_back(e);
}

} // namespace

std::unique_ptr<WndBackend> CreateScriptedBackend()
{
    return std::make_unique<ScriptedBackend>();
}

std::unique_ptr<WndBackend> CreateNullBackend()
{
    return std::make_unique<NullBackend>();
}

} // namespace wnd::detail

namespace wnd::scripted
{

using detail::InputEvent;

void SetScreenSize(int width, int height)
{
    std::lock_guard<std::recursive_mutex> guard(detail::State().lock);
    if (detail::ScriptedBackend* s = detail::Scripted())
    {
        s->screenWidth = width;
        s->screenHeight = height;
    }
}

void QueueKey(int sdlScancode, bool down, bool repeat)
{
    InputEvent e{InputEvent::Kind::Key};
    e.scancode = sdlScancode;
    e.down = down;
    e.repeat = repeat;
    detail::Queue(e);
}

void QueueText(const char* utf8)
{
    InputEvent e{InputEvent::Kind::Text};
    e.text = utf8 ? utf8 : "";
    detail::Queue(e);
}

void QueueClose(HWND hwnd)
{
    InputEvent e{InputEvent::Kind::Close};
    e.window = hwnd;
    detail::Queue(e);
}

void QueueFocus(HWND hwnd, bool focused)
{
    InputEvent e{InputEvent::Kind::Focus};
    e.window = hwnd;
    e.focused = focused;
    detail::Queue(e);
}

} // namespace wnd::scripted
