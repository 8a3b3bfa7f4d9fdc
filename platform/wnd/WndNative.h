#pragma once
// For the platform's own modules only (gfx, input, dialog): the SDL window behind a window handle.
// The engine never includes this.

struct SDL_Window;

namespace wnd
{

struct Window;
using HWND = Window*;

// Null for a null handle or a window of the scripted backend.
SDL_Window* GetSdlWindow(HWND hwnd);
// The X11 window behind a window handle, for a window of another process to stay over it; 0 when
// there is none (not on X11, the scripted backend).
unsigned long GetX11Window(HWND hwnd);

// Told of every window just before it goes (DestroyWindow, after its Destroy message; Shutdown),
// while the handle is still live and its SDL window still there: SDL leaves no GL context current
// once the window a context is current on is destroyed, so a device reads back what it needs first.
using WindowGoingFn = void (*)(void* user, HWND hwnd);
void AddWindowGoingListener(WindowGoingFn fn, void* user);
void RemoveWindowGoingListener(WindowGoingFn fn, void* user);

} // namespace wnd
