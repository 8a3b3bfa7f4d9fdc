#pragma once
// Inside the wnd module only: the window record, the window-system events both backends deliver,
// and the interface a backend implements. Everything above it (queue, translation, sinks) is
// shared, so the scripted backend exercises the same code as SDL's.

#include "platform/wnd/Backend.h"     // Required for: Backend
#include "platform/wnd/detail/Icon.h" // Required for: IconImage
#include "platform/wnd/Window.h"      // Required for: HWND, WndProc, Rect
#include <cstdint>                    // Required for: uint32_t
#include <memory>                     // Required for: std::unique_ptr
#include <string>                     // Required for: std::string
#include <vector>                     // Required for: std::vector

struct SDL_Window;

namespace wnd
{

struct Window
{
    WndProc proc = nullptr;
    bool focused = false;
    bool destroying = false;
    SDL_Window* sdl = nullptr; // SDL backend only
    uint32_t sdlId = 0;
    Rect outer{};       // scripted backend only: where the window stands
    bool cursor = true; // false: no cursor is shown over the window (its class names none)
    int iconWidth = 0;  // the icon it shows; 0 x 0: none
    int iconHeight = 0;
};

namespace detail
{

struct InputEvent
{
    enum class Kind
    {
        Key,
        Text,
        Close,
        Focus,
        Size,
    };
    explicit InputEvent(Kind k) : kind(k) {}

    Kind kind;
    HWND window = nullptr;   // null: the focused window, or the only one
    bool windowGone = false; // names a window that no longer exists: no message for anyone
    int scancode = 0;        // Key
    bool down = false;       // Key
    bool repeat = false;     // Key
    bool focused = false;    // Focus
    int width = 0;           // Size: new client size
    int height = 0;
    std::string text; // Text: UTF-8
};

struct CreateParams
{
    std::string titleUtf8;
    int x, y, width, height; // outer rectangle
    bool visible;
    bool resizable;
    bool frameless;
    bool cursor;           // the class names a cursor
    const IconImage* icon; // null: no icon
};

class WndBackend
{
public:
    virtual ~WndBackend() = default;
    virtual Backend Kind() const = 0;
    // Fills in the backend's part of `window`; false (with a reason on stderr) when it cannot.
    virtual bool CreateNativeWindow(Window* window, const CreateParams& params) = 0;
    virtual void DestroyNativeWindow(Window* window) = 0;
    virtual void GetClientSize(Window* window, int* width, int* height) = 0;
    virtual void GetOuterRect(Window* window, Rect* rect) = 0;
    virtual void GetScreenSize(int* width, int* height) = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    // Moves every pending window-system event into `events`, oldest first.
    virtual void Collect(std::vector<InputEvent>& events) = 0;
    // Waits up to `ms` for a window-system event; false when the backend cannot wait at all.
    virtual bool WaitForEvent(int ms) = 0;
};

std::unique_ptr<WndBackend> CreateSdlBackend(); // null when SDL's video cannot start
std::unique_ptr<WndBackend> CreateScriptedBackend();
std::unique_ptr<WndBackend> CreateNullBackend(); // no window system: windows cannot be created

// The active backend, started on first use (SDL, or the null backend when SDL cannot start).
WndBackend* ActiveBackend();

// Virtual-key code of a physical key (positional, US layout); 0 when there is none.
WPARAM VirtualKeyFromScancode(int sdlScancode);

} // namespace detail
} // namespace wnd
