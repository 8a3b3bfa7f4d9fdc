// Arbitrary bytes as an image file: decoding must refuse or produce a whole image within the limits,
// and texture creation must refuse or produce a power-of-two texture, leaving nothing behind either way.

#include <cstdint>
#include <cstdlib>

#include "fuzz/d3dx/RecordingDevice.h"
#include "fuzz/support/Accepted.h"
#include "platform/d3dx/Texture.h"
#include "platform/d3dx/detail/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    dx::detail::Image image;
    const bool decoded = gfx::Succeeded(dx::detail::DecodeImage(data, size, image));
    if (decoded && (!dx::detail::ImageSizeAllowed(image.width, image.height) ||
                    image.argb.size() != static_cast<size_t>(image.width) * image.height))
        std::abort();
    if (decoded)
        fuzz_support::Accepted(data, size);

    gfx::Device* device = FuzzDevice();
    const int before = gfx::recording::LiveResources();
    // Alternate between the file's own format and the font's 16-bit one.
    const uint32_t format = size % 2 ? gfx::Format::A4R4G4B4 : gfx::Format::Unknown;
    gfx::Texture* texture = nullptr;
    dx::ImageInfo info{};
    const gfx::HResult r = dx::CreateTextureFromFileInMemoryEx(
        device, data, static_cast<uint32_t>(size), dx::Default, dx::Default, 1, 0, format, gfx::Pool::Managed,
        dx::Default, dx::Default, 0, &info, nullptr, &texture);
    if (gfx::Succeeded(r))
    {
        gfx::SurfaceDesc desc{};
        if (!texture || texture->GetLevelDesc(0, &desc) != gfx::Result::Ok ||
            (desc.Width & (desc.Width - 1)) || (desc.Height & (desc.Height - 1)) ||
            info.Width != image.width || info.Height != image.height)
            std::abort();
        texture->Release();
    }
    else if (texture)
        std::abort();
    if (gfx::recording::LiveResources() != before)
        std::abort();
    gfx::recording::ClearCalls();
    return 0;
}
