#pragma once
// Direct3D's render states, transforms, lights and material handed to GL's fixed function.

#include "platform/gfx/detail/Resources.h" // Required for: DeviceState, FvfLayout
#include "platform/gfx/gl/Gl.h"

namespace gfx::gl
{

GLenum GlPrimitive(uint32_t type);

// Projection, view and world; the viewport's size places pixel centres.
void SetTransforms(const detail::DeviceState& st);
// The first lights, in world space: loaded with the view matrix.
void SetLights(const detail::DeviceState& st);

// depthBuffer: the device has one; without it the depth test stays off.
void SetDepth(const detail::DeviceState& st, bool depthBuffer);
void SetBlend(const detail::DeviceState& st);
void SetAlphaTest(const detail::DeviceState& st);
void SetCull(const detail::DeviceState& st);
void SetFog(const detail::DeviceState& st);

// The fog that applies: table fog wins over vertex fog; none while fog is off.
uint32_t FogMode(const detail::DeviceState& st);

// Lighting, global ambient, material and where diffuse and ambient come from; points take no
// colour from the vertex for the material.
void SetLighting(const detail::DeviceState& st, const detail::FvfLayout& layout, bool points);

} // namespace gfx::gl
