// Backend choice and the small helpers of the interface.

#include "platform/gfx/Gfx.h"

#include <cstring> // Required for: memcpy

#include "platform/gfx/detail/Backends.h"
#include "platform/gfx/detail/Resources.h"

namespace gfx
{

namespace
{
Backend s_backend = Backend::OpenGl;
}

uint32_t FvfVertexSize(uint32_t fvf)
{
    detail::FvfLayout l = detail::DecodeFvf(fvf);
    return l.valid ? l.size : 0;
}

LevelLayout TextureLevelLayout(uint32_t format, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0 || width > 65536 || height > 65536)
        return LevelLayout{0, 0, 0};
    if (format == Format::Dxt1)
    {
        // A partial block at the right or bottom edge is still a whole block in memory.
        const uint64_t pitch = (uint64_t(width) + 3) / 4 * 8, rows = (uint64_t(height) + 3) / 4;
        return LevelLayout{pitch, rows, pitch * rows};
    }
    const uint64_t pitch = uint64_t(detail::TexelBytes(format)) * width;
    if (pitch == 0)
        return LevelLayout{0, 0, 0};
    return LevelLayout{pitch, height, pitch * height};
}

uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

void SelectBackend(Backend backend)
{
    s_backend = backend;
}

Backend SelectedBackend()
{
    return s_backend;
}

Driver* Direct3DCreate9(uint32_t sdkVersion)
{
    if (sdkVersion != SdkVersion)
        return nullptr;
    return s_backend == Backend::Recording ? detail::CreateRecordingDriver() : detail::CreateGlDriver();
}

} // namespace gfx
