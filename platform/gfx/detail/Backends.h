#pragma once
// The two backends' entry points, for Direct3DCreate9 only.

#include "platform/gfx/Gfx.h" // Required for: gfx::Driver

namespace gfx::detail
{

Driver* CreateRecordingDriver(); // null when "Direct3DCreate9" was made to fail
Driver* CreateGlDriver();        // null when SDL's video system cannot start

} // namespace gfx::detail
