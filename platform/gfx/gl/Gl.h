#pragma once
// What the OpenGL backend's rooms share: the GL headers, the device's limits, what the driver found in
// the context, and colours as GL takes them.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>    // Required for: the GL 1.x API
#include <GL/glext.h> // Required for: GL 2.0 shaders, BGRA formats

#include <cstdint> // Required for: uint32_t
#include <cstring> // Required for: memcpy

#include "platform/gfx/Gfx.h" // Required for: the Direct3D names

namespace gfx::gl
{

constexpr uint32_t MaxTextureSize = 4096;
constexpr uint32_t MaxBytes = 256u << 20;
constexpr float MaxPointSize = 64.0f;

// What the driver found in the context the device draws with.
struct Features
{
    bool bgraColors = false; // vertex colours as B, G, R, A bytes straight from the stream
    bool s3tc = false;       // the driver samples DXT1 blocks as they are
    bool rgb565 = false;     // GL_RGB565 storage (GL 4.1, ARB_ES2_compatibility): R5G6B5 kept whole
};

inline float AsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline void ColorToFloats(uint32_t c, float out[4])
{
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

} // namespace gfx::gl
