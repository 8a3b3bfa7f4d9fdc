// DirectDraw surfaces: the top level of the first surface, block-compressed (DXT1, DXT3, DXT5) or
// uncompressed RGB of 16, 24 or 32 bits described by channel masks. Mip levels, further cube faces
// and volume slices after it are not read.

#include "platform/d3dx/Dxt1.h"         // Required for: DecodeBlockColours
#include "platform/d3dx/Result.h"       // Required for: Result::InvalidData
#include "platform/d3dx/Texture.h"      // Required for: ImageFileFormat
#include "platform/d3dx/detail/Image.h" // Required for: Image, Le16, Le32, ChannelMask

namespace dx::detail
{

namespace
{

// Pixel data of the top level starts right after the four-byte magic and the 124-byte header;
// every header offset below is counted from the start of the file.
constexpr size_t DataAt = 128; // "DDS " and the 124-byte header
constexpr uint32_t PfAlphaPixels = 0x1;
constexpr uint32_t PfFourCc = 0x4;
constexpr uint32_t PfRgb = 0x40;

// Packs four characters with the first in the lowest byte, so the result equals Le32 of those
// bytes as they lie in the file: FourCc('D','D','S',' ') matches a file that starts with "DDS ".
constexpr uint32_t FourCc(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// The header fields the readers take, from a file whose header is whole and names an allowed size.
struct Header
{
    uint32_t width, height, pfFlags, fourCc, bitCount;
};

// Refuses a file that is shorter than the header, lacks the magic, or whose header size (offset 4)
// is not 124 or whose pixel-format size (offset 76) is not 32. Height is read from offset 12,
// before width at offset 16.
bool ReadHeader(const uint8_t* data, size_t size, Header& h)
{
    if (size < DataAt || Le32(data) != FourCc('D', 'D', 'S', ' ') || Le32(data + 4) != 124 ||
        Le32(data + 76) != 32)
        return false;
    h = Header{Le32(data + 16), Le32(data + 12), Le32(data + 80), Le32(data + 84), Le32(data + 88)};
    return ImageSizeAllowed(h.width, h.height);
}

} // namespace

bool FindDxt1Blocks(const uint8_t* data, size_t size, Dxt1Blocks& out)
{
    Header h;
    if (!data || !ReadHeader(data, size, h) || !(h.pfFlags & PfFourCc) ||
        h.fourCc != FourCc('D', 'X', 'T', '1'))
        return false;
    // As the texture lays its level out, so the blocks are copied row for row.
    const gfx::LevelLayout level = gfx::TextureLevelLayout(gfx::Format::Dxt1, h.width, h.height);
    // ReadHeader guarantees size >= DataAt, so this subtraction cannot wrap. Every byte of the
    // level, taken from the texture layout, must lie in the file.
    if (level.bytes > size - DataAt)
        return false;
    // The block pointer points into the caller's buffer, so out stays usable only while data does.
    out = Dxt1Blocks{h.width, h.height, data + DataAt, size_t(level.pitch), size_t(level.rows)};
    return true;
}

gfx::HResult DecodeDds(const uint8_t* data, size_t size, Image& out)
{
    Header h;
    if (!ReadHeader(data, size, h))
        return Result::InvalidData;
    const uint32_t width = h.width, height = h.height;
    const uint32_t pfFlags = h.pfFlags, fourCc = h.fourCc, bitCount = h.bitCount;
    // ImageSizeAllowed caps count at 4096 × 4096, so neither this product nor the byte totals
    // below can overflow.
    const size_t count = static_cast<size_t>(width) * height;
    const uint8_t* pixels = data + DataAt;
    const size_t available = size - DataAt;

    out.width = width;
    out.height = height;
    out.fileFormat = ImageFileFormat::Dds;

    if (pfFlags & PfFourCc)
    {
        const bool dxt1 = fourCc == FourCc('D', 'X', 'T', '1');
        const bool dxt3 = fourCc == FourCc('D', 'X', 'T', '3');
        const bool dxt5 = fourCc == FourCc('D', 'X', 'T', '5');
        if (!dxt1 && !dxt3 && !dxt5)
            return Result::InvalidData;
        // DXT3 and DXT5 put 8 bytes of alpha before the same 8-byte colour block that DXT1 holds
        // alone.
        const size_t blockBytes = dxt1 ? 8 : 16;
        // Partial blocks round up: a 5 × 3 image needs 2 × 1 blocks, which is 16 bytes in DXT1 and
        // 32 in DXT5.
        const size_t blocksX = (width + 3u) / 4u, blocksY = (height + 3u) / 4u;
        if (blocksX * blocksY * blockBytes > available)
            return Result::InvalidData;
        out.naturalFormat = gfx::Format::A8R8G8B8;
        out.argb.resize(count);
        for (size_t by = 0; by < blocksY; ++by)
            for (size_t bx = 0; bx < blocksX; ++bx)
            {
                const uint8_t* block = pixels + (by * blocksX + bx) * blockBytes;
                const uint8_t* colourBlock = dxt1 ? block : block + 8;
                uint32_t colours[4];
                // Only DXT1 may use the three-colour mode with transparent black; DXT3 and DXT5
                // colour blocks always decode to four colours.
                DecodeBlockColours(colourBlock, dxt1, colours);
                uint32_t alphas[8] = {};
                if (dxt5)
                {
                    // With a0 > a1 there are six interpolated values; a0 = 200 and a1 = 100 give
                    // alphas[2] = (6·200 + 100 + 3) / 7 = 186. Otherwise there are four
                    // interpolated values plus a fixed 0 and 255.
                    const uint32_t a0 = block[0], a1 = block[1];
                    alphas[0] = a0;
                    alphas[1] = a1;
                    if (a0 > a1)
                        for (uint32_t i = 1; i < 7; ++i)
                            alphas[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
                    else
                    {
                        for (uint32_t i = 1; i < 5; ++i)
                            alphas[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
                        alphas[6] = 0;
                        alphas[7] = 255;
                    }
                }
                // Two bits per texel, with texel 0 in the lowest bits, row by row.
                const uint32_t colourBits = Le32(colourBlock + 4);
                // The six index bytes after the endpoints form a 48-bit little-endian number of
                // three bits per texel, with texel 0 lowest.
                uint64_t alphaBits = 0;
                if (dxt5)
                    for (int i = 5; i >= 0; --i)
                        alphaBits = (alphaBits << 8) | block[2 + i];
                for (uint32_t t = 0; t < 16; ++t)
                {
                    // Texel t lies at column t & 3 and row t >> 2 of its block. Texels past the
                    // right or bottom edge of a partial block are dropped.
                    const size_t x = bx * 4 + (t & 3), y = by * 4 + (t >> 2);
                    if (x >= width || y >= height)
                        continue;
                    uint32_t c = colours[(colourBits >> (2 * t)) & 3u];
                    // DXT3 alpha uses 4 bits, two texels per byte, with the even texel in the low
                    // nibble. Texel 5 is the high nibble of byte 2, and a value of 15 scales to
                    // 255.
                    if (dxt3)
                        c = (c & 0x00FFFFFFu) | (ScaleTo8((block[t / 2] >> ((t & 1) * 4)) & 0xFu, 4) << 24);
                    else if (dxt5)
                        c = (c & 0x00FFFFFFu) | (alphas[(alphaBits >> (3 * t)) & 7u] << 24);
                    out.argb[y * width + x] = c;
                }
            }
        return gfx::Result::Ok;
    }

    // Uncompressed files must carry the RGB flag and a whole number of bytes per pixel.
    if (!(pfFlags & PfRgb) || (bitCount != 16 && bitCount != 24 && bitCount != 32))
        return Result::InvalidData;
    const uint32_t rMask = Le32(data + 92), gMask = Le32(data + 96), bMask = Le32(data + 100);
    // Without the alpha-pixels flag the stored alpha mask is ignored, so every pixel below is
    // opaque.
    const uint32_t aMask = (pfFlags & PfAlphaPixels) ? Le32(data + 104) : 0;
    ChannelMask r, g, b, a;
    // A zero mask is accepted and reads as 0 for that channel; a mask with a gap in its bits
    // refuses the file.
    if (!ChannelMask::Make(rMask, r) || !ChannelMask::Make(gMask, g) || !ChannelMask::Make(bMask, b) ||
        !ChannelMask::Make(aMask, a))
        return Result::InvalidData;
    const size_t pixelBytes = bitCount / 8;
    if (count * pixelBytes > available) // rows are tightly packed whatever the header's pitch says
        return Result::InvalidData;

    struct Known
    {
        uint32_t bits, r, g, b, a, format;
    };
    // Only an exact match of bit count and all four masks picks a 16-bit format; any other layout
    // keeps the default above. 0xF800/0x07E0/0x001F with no alpha gives R5G6B5. A1R5G5B5 can match
    // only when the alpha flag is set, since aMask is otherwise 0.
    static const Known known[] = {
        {16, 0xF800, 0x07E0, 0x001F, 0x0000, gfx::Format::R5G6B5},
        {16, 0x7C00, 0x03E0, 0x001F, 0x0000, gfx::Format::X1R5G5B5},
        {16, 0x7C00, 0x03E0, 0x001F, 0x8000, gfx::Format::A1R5G5B5},
        {16, 0x0F00, 0x00F0, 0x000F, 0xF000, gfx::Format::A4R4G4B4},
    };
    out.naturalFormat = aMask ? gfx::Format::A8R8G8B8 : gfx::Format::X8R8G8B8;
    for (const Known& k : known)
        if (k.bits == bitCount && k.r == rMask && k.g == gMask && k.b == bMask && k.a == aMask)
            out.naturalFormat = k.format;

    out.argb.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* p = pixels + i * pixelBytes;
        // A 24-bit pixel is three little-endian bytes; a 32-bit pixel is one Le32.
        const uint32_t v = pixelBytes == 2   ? Le16(p)
                           : pixelBytes == 3 ? Le16(p) | (static_cast<uint32_t>(p[2]) << 16)
                                             : Le32(p);
        // Read8 scales each channel from its mask width to 0..255, so a 5-bit red of 31 becomes
        // 255.
        out.argb[i] = Argb(aMask ? a.Read8(v) : 0xFFu, r.Read8(v), g.Read8(v), b.Read8(v));
    }
    return gfx::Result::Ok;
}

} // namespace dx::detail
