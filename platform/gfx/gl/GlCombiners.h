#pragma once
// The texture stages as GL's texture-environment combiners.

#include "platform/gfx/detail/Resources.h" // Required for: DeviceState, CpuTexture
#include "platform/gfx/gl/Gl.h"

namespace gfx::gl
{

// Sets up units 0 .. units - 1 from the stage states, each enabled stage with its texture bound
// (`white` where it has none); a disabled stage ends the cascade. unitOn[i] tells whether unit i is
// switched on, and is kept up to date. Returns the stages before the first disabled one.
int ApplyStages(const detail::DeviceState& st, detail::CpuTexture* const textures[], int units, bool unitOn[],
                GLuint white, const Features& features);

} // namespace gfx::gl
