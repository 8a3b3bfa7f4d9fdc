#pragma once
// For the platform's own modules only (gfx, input): the SDL window behind a window handle.
// The engine never includes this.

struct SDL_Window;

namespace wnd
{

struct Window;
using HWND = Window*;

// Null for a null handle or a window of the scripted backend.
SDL_Window* GetSdlWindow(HWND hwnd);

} // namespace wnd
