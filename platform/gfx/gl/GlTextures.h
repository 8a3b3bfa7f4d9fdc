#pragma once
// Texture upload and read-back: a texture's level into its GL texture object and back.

#include "platform/gfx/detail/Resources.h" // Required for: CpuTexture, SamplerStates
#include "platform/gfx/gl/Gl.h"

namespace gfx::gl
{

// Binds the texture to the active unit, uploading its level when it changed since, with the
// sampler's address modes and filters. A managed texture's own copy goes once its upload is checked
// (no GL error, the level stored so that it reads back exactly) and it is not locked.
void BindTexture(detail::CpuTexture& t, const detail::SamplerStates& sampler, const Features& features);

// The uploaded level into `level` (the texture's LevelBytes()), in the layout it was uploaded from,
// on the current context. False when the driver gives nothing back: no level, or a GL error.
bool ReadLevel(const detail::CpuTexture& t, uint8_t* level);

} // namespace gfx::gl
