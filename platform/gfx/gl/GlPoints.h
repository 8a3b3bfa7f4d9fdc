#pragma once
// The point-sprite program: fixed function has no per-vertex point size.

#include <cstdint> // Required for: uint8_t, uint32_t

#include "platform/gfx/detail/Resources.h" // Required for: DeviceState, FvfLayout
#include "platform/gfx/gl/Gl.h"

namespace gfx::gl
{

struct PointProgram
{
    GLuint program = 0;
    GLint aSize = -1;
    GLint hasSize, size, scale, scaleAbc, viewportH, clampRange, lighting, hasColor, colorVertex, lightOn;
    GLint tex, hasTex, sprite, colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2, fog;

    bool Build();

    // For a point list from the stream at `base`: the program with the state's point size, scale,
    // lighting, stage 0 and fog. viewportHeight is in drawable pixels; hasTexture: stage 0 has one.
    void Use(const detail::DeviceState& st, const detail::FvfLayout& layout, const uint8_t* base,
             uint32_t stride, float viewportHeight, bool hasTexture) const;
    // Back to fixed function after the draw.
    void Stop() const;
};

} // namespace gfx::gl
