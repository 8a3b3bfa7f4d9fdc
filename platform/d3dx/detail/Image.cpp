// Format recognition from the first bytes, and the helpers the readers share.

#include "platform/d3dx/detail/Image.h"

#include <cstring> // Required for: memcmp

#include "platform/d3dx/Result.h" // Required for: Result::InvalidData

namespace dx::detail
{

// The product is taken in 64 bits so it cannot overflow: 16384 × 16384 passes both side limits but
// exceeds 4096 × 4096 pixels and is refused.
bool ImageSizeAllowed(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= MaxImageSide && height <= MaxImageSide &&
           width * height <= MaxImagePixels;
}

// Finds the lowest set bit, then requires the bits above it to form one run. 0x07E0 gives shift 5
// and 6 bits; 0x0F0F fails because 0x0F0F & 0x0F10 is nonzero.
bool ChannelMask::Make(uint32_t mask, ChannelMask& out)
{
    out = ChannelMask{};
    if (mask == 0)
        return true;
    uint32_t shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const uint32_t v = mask >> shift;
    if ((v & (v + 1u)) != 0) // not one run of ones
        return false;
    uint32_t bits = 0;
    // For 0xFFFFFFFF, v + 1 wraps to 0 so the run test passes, and the bits < 32 bound stops the
    // count at 32 before any shift by 32.
    while (bits < 32 && ((v >> bits) & 1u))
        ++bits;
    out.mask = mask;
    out.shift = shift;
    out.bits = bits;
    return true;
}

gfx::HResult DecodeImage(const uint8_t* data, size_t size, Image& out)
{
    // Reset first so that no field of an earlier image carries into this decode.
    out = Image{};
    // The first two bytes are read for the "BM" and "P" checks below, so shorter input is refused
    // here.
    if (!data || size < 2)
        return Result::InvalidData;
    if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0)
        return DecodeDds(data, size, out);
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        return DecodePng(data, size, out);
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return DecodeJpeg(data, size, out);
    if (data[0] == 'B' && data[1] == 'M')
        return DecodeBmp(data, size, out);
    if (data[0] == 'P' && (data[1] == '3' || data[1] == '6'))
        return DecodePpm(data, size, out);
    // A packed DIB has no signature; its first four bytes are its info header size, which must be
    // one of the known sizes.
    if (size >= 4)
    {
        const uint32_t headerSize = Le32(data);
        if (headerSize == 12 || headerSize == 40 || headerSize == 52 || headerSize == 56 ||
            headerSize == 108 || headerSize == 124)
            return DecodeBmp(data, size, out); // a packed DIB: info header first
    }
    // TGA is tried last because it has no signature and can be recognised only by the shape of its
    // header.
    if (LooksLikeTga(data, size))
        return DecodeTga(data, size, out);
    return Result::InvalidData;
}

} // namespace dx::detail
