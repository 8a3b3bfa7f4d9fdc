#pragma once
// The OpenGL device as its driver makes it.

#include <SDL.h> // Required for: SDL_Window, SDL_GLContext

#include "platform/gfx/gl/Gl.h"   // Required for: Features
#include "platform/wnd/Message.h" // Required for: wnd::HWND

namespace gfx::gl
{

// One GL device at a time: it owns the one context.
bool DeviceAlive();

// The device on a context made current on the window, with present parameters already applied.
Device* MakeDevice(wnd::HWND hwnd, SDL_Window* window, SDL_GLContext context, const PresentParameters& pp,
                   const Features& features);

} // namespace gfx::gl
