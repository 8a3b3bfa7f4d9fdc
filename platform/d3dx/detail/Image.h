#pragma once
// The decoded form every image reader produces, and the readers themselves. Each reader checks
// every size and offset of its file against the bytes present before it reads, and refuses a file
// that is damaged, truncated or of a kind it does not handle with Result::InvalidData.

#include <cstddef> // Required for: size_t
#include <cstdint> // Required for: uint8_t, uint32_t
#include <vector>  // Required for: std::vector

#include "platform/gfx/Gfx.h" // Required for: gfx::HResult, gfx::TextureLevelLayout

namespace dx::detail
{

// The largest image accepted (per side and in total): larger claims are refused before any memory
// is taken for them.
constexpr uint32_t MaxImageSide = 16384;
constexpr uint64_t MaxImagePixels = 4096ull * 4096ull;

struct Image
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb; // 0xAARRGGBB, rows from the top; alpha 0xFF for images without alpha
    uint32_t naturalFormat = 0; // the texture format Format::Unknown picks
    uint32_t fileFormat = 0;    // ImageFileFormat::
};

// The top-level blocks of a DXT1 file where they lie in its bytes: `rows` rows of `rowBytes` bytes
// ((width + 3) / 4 blocks of 8 bytes), tightly packed from the top.
struct Dxt1Blocks
{
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t* blocks = nullptr;
    size_t rowBytes = 0;
    size_t rows = 0;
};

// True for a DDS file that DecodeDds would read as DXT1 and whose top-level blocks are all present,
// so that they can be taken as they are instead of decoded.
bool FindDxt1Blocks(const uint8_t* data, size_t size, Dxt1Blocks& out);

// True when a width × height image may be decoded (both above 0, within the limits).
bool ImageSizeAllowed(uint64_t width, uint64_t height);

// Recognises the format from the bytes and decodes it.
gfx::HResult DecodeImage(const uint8_t* data, size_t size, Image& out);

gfx::HResult DecodeBmp(const uint8_t* data, size_t size, Image& out); // "BM" files and packed DIBs
gfx::HResult DecodeTga(const uint8_t* data, size_t size, Image& out);
gfx::HResult DecodePpm(const uint8_t* data, size_t size, Image& out);
gfx::HResult DecodeDds(const uint8_t* data, size_t size, Image& out);
gfx::HResult DecodePng(const uint8_t* data, size_t size, Image& out);
gfx::HResult DecodeJpeg(const uint8_t* data, size_t size, Image& out);

// True when the bytes start like a TGA header this reader handles (TGA has no signature).
bool LooksLikeTga(const uint8_t* data, size_t size);

// A channel of `bits` bits (1..16) scaled to 0..255, rounded.
inline uint32_t ScaleTo8(uint32_t value, uint32_t bits)
{
    const uint32_t max = (1u << bits) - 1u;
    return (value * 255u + max / 2u) / max;
}

// Channel extraction by bit mask (BMP bit fields, DDS pixel formats). A zero mask reads as 0.
struct ChannelMask
{
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t bits = 0;

    static bool Make(uint32_t mask, ChannelMask& out); // false for a mask whose bits are not contiguous
    uint32_t Read8(uint32_t pixel) const
    {
        if (bits == 0)
            return 0;
        const uint32_t v = (pixel & mask) >> shift;
        return bits > 16 ? (v >> (bits - 8)) : ScaleTo8(v, bits);
    }
};

// Little-endian reads; the caller has checked the offset.
inline uint32_t Le16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}
inline uint32_t Le32(const uint8_t* p)
{
    return Le16(p) | (Le16(p + 2) << 16);
}

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

} // namespace dx::detail
