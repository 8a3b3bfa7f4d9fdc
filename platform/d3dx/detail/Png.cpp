// PNG through libpng's simplified reading interface, which does its own bounds checks and error
// recovery; the image size is checked against our limits before the pixels are read.

#include <png.h> // Required for: png_image, png_image_begin_read_from_memory, png_image_finish_read

#include <cstring> // Required for: memset

#include "platform/d3dx/Result.h"       // Required for: Result::InvalidData
#include "platform/d3dx/Texture.h"      // Required for: ImageFileFormat
#include "platform/d3dx/detail/Image.h" // Required for: Image

namespace dx::detail
{

namespace
{

// libpng stops reading once the pixels are in: a file cut short after its image data would pass.
// A complete file ends with the IEND chunk (its type and CRC; trailing bytes are tolerated).
bool HasEndChunk(const uint8_t* data, size_t size)
{
    for (size_t at = size >= 8 ? size - 8 : 0; at >= 8 && size - at >= 8; --at)
        if (std::memcmp(data + at, "IEND", 4) == 0)
            return true;
    return false;
}

} // namespace

gfx::HResult DecodePng(const uint8_t* data, size_t size, Image& out)
{
    if (!HasEndChunk(data, size))
        return Result::InvalidData;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return Result::InvalidData; // nothing to free after a failed start
    if (!ImageSizeAllowed(image.width, image.height))
    {
        png_image_free(&image);
        return Result::InvalidData;
    }
    const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0; // an alpha channel or tRNS
    image.format = PNG_FORMAT_BGRA;
    // Without a gamma chunk libpng takes 16-bit samples for linear light and re-encodes them,
    // which makes every mid-tone far too bright. Such files hold the same sRGB values as 8-bit
    // ones: read them as stored. A file with a gamma chunk is converted as it says.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    // Read straight into the picture: B, G, R, A bytes per pixel, turned into 0xAARRGGBB in place.
    const size_t count = static_cast<size_t>(image.width) * image.height;
    if (PNG_IMAGE_SIZE(image) != count * 4)
    {
        png_image_free(&image);
        return Result::InvalidData;
    }
    out.argb.resize(count);
    if (!png_image_finish_read(&image, nullptr, out.argb.data(), 0, nullptr))
    {
        png_image_free(&image); // harmless when the read has freed it already
        std::vector<uint32_t>().swap(out.argb);
        return Result::InvalidData;
    }
    out.width = image.width;
    out.height = image.height;
    out.fileFormat = ImageFileFormat::Png;
    out.naturalFormat = hasAlpha ? gfx::Format::A8R8G8B8 : gfx::Format::X8R8G8B8;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(out.argb.data());
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* p = bytes + i * 4;
        out.argb[i] = Argb(hasAlpha ? p[3] : 0xFFu, p[2], p[1], p[0]);
    }
    return gfx::Result::Ok;
}

} // namespace dx::detail
