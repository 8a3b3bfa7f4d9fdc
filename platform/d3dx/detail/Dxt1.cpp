// DXT1 blocks decoded to 32-bit texels: the colour rules shared by the DDS reader and the engine.

#include "platform/d3dx/Dxt1.h"

#include <cstring> // Required for: memcpy

#include "platform/d3dx/detail/Image.h" // Required for: Le16, Le32, Argb, ScaleTo8

namespace dx
{

namespace
{

// Expands a 5:6:5 colour to opaque 8-bit channels, each rounded to the full range: 0xF800 gives
// 0xFFFF0000.
uint32_t Expand565(uint32_t c)
{
    using detail::ScaleTo8;
    return detail::Argb(0xFF, ScaleTo8(c >> 11, 5), ScaleTo8((c >> 5) & 63u, 6), ScaleTo8(c & 31u, 5));
}

} // namespace

void DecodeBlockColours(const uint8_t* block, bool threeColour, uint32_t colours[4])
{
    const uint32_t c0 = detail::Le16(block), c1 = detail::Le16(block + 2);
    colours[0] = Expand565(c0);
    colours[1] = Expand565(c1);
    // Blends the two endpoints channel by channel with rounding and forces alpha to 0xFF. mix(2,
    // 1, 3) of red 255 and 0 gives (510 + 1) / 3 = 170.
    auto mix = [&](uint32_t wa, uint32_t wb, uint32_t div)
    {
        uint32_t r = 0xFF000000u;
        for (uint32_t shift = 0; shift < 24; shift += 8)
        {
            const uint32_t a = (colours[0] >> shift) & 0xFFu, b = (colours[1] >> shift) & 0xFFu;
            r |= ((a * wa + b * wb + div / 2) / div) << shift;
        }
        return r;
    };
    // The endpoints are compared as raw 16-bit values. When three-colour mode is allowed, equal
    // endpoints take the three-colour branch.
    if (!threeColour || c0 > c1)
    {
        colours[2] = mix(2, 1, 3);
        colours[3] = mix(1, 2, 3);
    }
    else
    {
        colours[2] = mix(1, 1, 2);
        // In three-colour mode index 3 is transparent black, with alpha 0.
        colours[3] = 0;
    }
}

// blockPitch is the byte step between block rows in the source and argbPitch the byte step between
// texel rows in the destination, so either may be padded.
void DecodeDxt1(const uint8_t* blocks, size_t blockPitch, uint32_t width, uint32_t height, uint8_t* argb,
                size_t argbPitch)
{
    const uint32_t blocksX = (width + 3u) / 4u, blocksY = (height + 3u) / 4u;
    for (uint32_t by = 0; by < blocksY; ++by)
        for (uint32_t bx = 0; bx < blocksX; ++bx)
        {
            const uint8_t* block = blocks + by * blockPitch + size_t(bx) * 8;
            uint32_t colours[4];
            DecodeBlockColours(block, true, colours);
            const uint32_t bits = detail::Le32(block + 4);
            for (uint32_t t = 0; t < 16; ++t)
            {
                const uint32_t x = bx * 4 + (t & 3), y = by * 4 + (t >> 2);
                if (x >= width || y >= height)
                    continue;
                // Copies the 32-bit colour in host byte order, four bytes per texel.
                std::memcpy(argb + y * argbPitch + size_t(x) * 4, &colours[(bits >> (2 * t)) & 3u], 4);
            }
        }
}

// Checks only the magic, the FOURCC flag and the code "DXT1", needing 88 bytes to reach offset 84.
// Unlike FindDxt1Blocks it checks neither the header sizes, nor the dimensions, nor the presence
// of the pixel data.
bool IsDxt1Dds(const uint8_t* data, size_t size)
{
    constexpr uint32_t PfFourCc = 0x4;
    return data && size >= 88 && std::memcmp(data, "DDS ", 4) == 0 && (detail::Le32(data + 80) & PfFourCc) &&
           std::memcmp(data + 84, "DXT1", 4) == 0;
}

} // namespace dx
