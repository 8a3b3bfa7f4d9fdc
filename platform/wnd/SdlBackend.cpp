// The real backend: one SDL window per engine window, created OpenGL-capable, and SDL's event
// queue read whenever the message queue is looked at.

#include "platform/wnd/detail/WndState.h" // Required for: WndBackend, InputEvent, WindowBySdlId

#include "platform/os/Libraries.h" // Required for: os::KeepLoadedLibraries

#include <SDL.h>     // Required for: SDL_CreateWindow, SDL_PollEvent, SDL_SetHint, ...
#include <algorithm> // Required for: std::max
#include <cstdio>    // Required for: std::fprintf

namespace wnd::detail
{
namespace
{

class SdlBackend : public WndBackend
{
public:
    ~SdlBackend() override
    {
        if (m_pBlankCursor)
            SDL_FreeCursor(m_pBlankCursor);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    Backend Kind() const override { return Backend::Sdl; }

    bool CreateNativeWindow(Window* window, const CreateParams& p) override
    {
        Uint32 flags = SDL_WINDOW_OPENGL | (p.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
        if (p.resizable)
            flags |= SDL_WINDOW_RESIZABLE;
        if (p.frameless)
            flags |= SDL_WINDOW_BORDERLESS;
        // SDL sizes and places the client area; the engine gives the outer rectangle. Create with
        // the outer size, then take the frame off once the window manager has told its size.
        SDL_Window* sdl = SDL_CreateWindow(p.titleUtf8.c_str(), p.x, p.y, std::max(1, p.width),
                                           std::max(1, p.height), flags);
        if (!sdl)
        {
            std::fprintf(stderr, "wnd: SDL_CreateWindow failed: %s\n", SDL_GetError());
            return false;
        }
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right) == 0 && (top | left | bottom | right))
        {
            SDL_SetWindowSize(sdl, std::max(1, p.width - left - right), std::max(1, p.height - top - bottom));
            SDL_SetWindowPosition(sdl, p.x + left, p.y + top);
        }
        os::KeepLoadedLibraries(); // GLX and its driver load with the first OpenGL window
        window->sdl = sdl;
        window->sdlId = SDL_GetWindowID(sdl);
        if (p.icon)
            SetIcon(sdl, *p.icon);
        ApplyCursor(window);
        window->focused = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
        SDL_StartTextInput();
        if (p.visible)
            SDL_RaiseWindow(sdl); // asks for the keyboard focus; it arrives as an event
        return true;
    }

    void DestroyNativeWindow(Window* window) override
    {
        if (window->sdl)
            SDL_DestroyWindow(window->sdl);
        window->sdl = nullptr;
    }

    void GetClientSize(Window* window, int* width, int* height) override
    {
        SDL_GetWindowSize(window->sdl, width, height);
    }

    void GetOuterRect(Window* window, Rect* rect) override
    {
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(window->sdl, &x, &y);
        SDL_GetWindowSize(window->sdl, &width, &height);
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) != 0)
            top = left = bottom = right = 0;
        *rect = {x - left, y - top, x + width + right, y + height + bottom};
    }

    void GetScreenSize(int* width, int* height) override
    {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        {
            *width = *height = 0;
            return;
        }
        *width = mode.w;
        *height = mode.h;
    }

    void SetCursorVisible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

    void Collect(std::vector<InputEvent>& events) override
    {
        SDL_Event e;
        while (SDL_PollEvent(&e))
        {
            switch (e.type)
            {
            case SDL_KEYDOWN:
            case SDL_KEYUP:
            {
                InputEvent key{InputEvent::Kind::Key};
                key.window = WindowBySdlId(e.key.windowID);
                key.windowGone = e.key.windowID != 0 && !key.window;
                key.scancode = e.key.keysym.scancode;
                key.down = e.type == SDL_KEYDOWN;
                key.repeat = e.key.repeat != 0;
                events.push_back(key);
                break;
            }
            case SDL_TEXTINPUT:
            {
                InputEvent text{InputEvent::Kind::Text};
                text.window = WindowBySdlId(e.text.windowID);
                text.windowGone = e.text.windowID != 0 && !text.window;
                text.text = e.text.text;
                events.push_back(text);
                break;
            }
            case SDL_WINDOWEVENT:
                CollectWindowEvent(e.window, events);
                break;
            default:
                break; // SDL_QUIT follows the close of the last window, which we already report
            }
        }
    }

    bool WaitForEvent(int ms) override
    {
        SDL_WaitEventTimeout(nullptr, ms);
        return true;
    }

private:
    static void SetIcon(SDL_Window* sdl, const IconImage& icon)
    {
        // SDL copies the pixels; the surface only lends them for the call.
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon.argb.data()), icon.width,
                                               icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface)
        {
            std::fprintf(stderr, "wnd: the window's icon cannot be set: %s\n", SDL_GetError());
            return;
        }
        SDL_SetWindowIcon(sdl, surface);
        SDL_FreeSurface(surface);
    }

    // SDL has one cursor for all its windows: the one of the window the pointer is in.
    void ApplyCursor(const Window* window)
    {
        if (window->cursor)
        {
            SDL_SetCursor(SDL_GetDefaultCursor());
            return;
        }
        if (!m_pBlankCursor)
        {
            static const Uint8 kClear[1] = {0}; // one row of eight transparent pixels
            m_pBlankCursor = SDL_CreateCursor(kClear, kClear, 8, 1, 0, 0);
        }
        if (m_pBlankCursor)
            SDL_SetCursor(m_pBlankCursor);
    }

    void CollectWindowEvent(const SDL_WindowEvent& w, std::vector<InputEvent>& events)
    {
        HWND window = WindowBySdlId(w.windowID);
        if (!window)
            return; // a window of someone else, or one already destroyed
        InputEvent e{InputEvent::Kind::Close};
        e.window = window;
        switch (w.event)
        {
        case SDL_WINDOWEVENT_CLOSE:
            break;
        case SDL_WINDOWEVENT_ENTER:
            ApplyCursor(window);
            return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            e.kind = InputEvent::Kind::Focus;
            e.focused = w.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            e.kind = InputEvent::Kind::Size;
            e.width = w.data1;
            e.height = w.data2;
            break;
        default:
            return;
        }
        events.push_back(e);
    }

    SDL_Cursor* m_pBlankCursor = nullptr; // made for the first window without a cursor
};

} // namespace

std::unique_ptr<WndBackend> CreateSdlBackend()
{
    // SDL would catch SIGINT and SIGTERM and turn them into SDL_QUIT, which we do not hand on:
    // Ctrl+C and kill would then do nothing. Keep the default actions.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "wnd: SDL video does not start: %s\n", SDL_GetError());
        return nullptr;
    }
    return std::make_unique<SdlBackend>();
}

} // namespace wnd::detail
