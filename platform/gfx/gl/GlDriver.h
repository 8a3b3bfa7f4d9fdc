#pragma once
// The driver's part the device needs again at a reset: present parameters onto the window.

#include <SDL.h> // Required for: SDL_Window

#include "platform/gfx/Gfx.h" // Required for: PresentParameters, HResult

namespace gfx::gl
{

// Resolves the back buffer and switches the window between full screen and windowed.
HResult ApplyPresentParameters(SDL_Window* window, PresentParameters& pp);

} // namespace gfx::gl
