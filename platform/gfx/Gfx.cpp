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
