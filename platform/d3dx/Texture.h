#pragma once
// Texture creation from image files: the file format is recognised from its bytes (BMP/DIB, TGA,
// PPM, DDS, PNG, JPEG), the image is scaled to a power-of-two size with the box filter and written
// into a one-level texture of the requested format, without dithering.
//
// Format Unknown (or Default) keeps the file's own kind: A8R8G8B8 for images with an alpha channel,
// X8R8G8B8 for those without; a 16-bit DDS keeps its 16-bit format. A DXT1 DDS becomes a Dxt1
// texture holding the file's top-level blocks as they are, when nothing would change its texels (no
// colour key, the texture size is the image's) and the device makes Dxt1 textures; otherwise it is
// decoded to A8R8G8B8 like DXT3 and DXT5. Requested formats: A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5,
// A1R5G5B5, A4R4G4B4 (R8G8B8 becomes X8R8G8B8); others are InvalidCall.
//
// Damaged, truncated or unknown files give Result::InvalidData; nothing is created then.

#include <cstdint> // Required for: uint32_t

#include "platform/d3dx/Result.h" // Required for: dx::Default, result codes
#include "platform/gfx/Gfx.h"     // Required for: gfx::Device, gfx::Texture

namespace dx
{

namespace Filter
{
constexpr uint32_t None = 1;   // no scaling: the image sits in the top-left corner, the rest is 0
constexpr uint32_t Point = 2;  // nearest texel
constexpr uint32_t Linear = 3; // these three and Default: box filter (area average)
constexpr uint32_t Triangle = 4;
constexpr uint32_t Box = 5;
constexpr uint32_t Dither = 0x00080000; // accepted, ignored: conversions round to nearest
} // namespace Filter

namespace ImageFileFormat
{
constexpr uint32_t Bmp = 0;
constexpr uint32_t Jpg = 1;
constexpr uint32_t Tga = 2;
constexpr uint32_t Png = 3;
constexpr uint32_t Dds = 4;
constexpr uint32_t Ppm = 5;
constexpr uint32_t Dib = 6;
} // namespace ImageFileFormat

// What the file holds, before scaling and conversion.
struct ImageInfo
{
    uint32_t Width;
    uint32_t Height;
    uint32_t Depth;           // 1
    uint32_t MipLevels;       // 1: only the top level is read
    uint32_t Format;          // the format chosen for Format::Unknown (see above); Dxt1 only when kept
    uint32_t ResourceType;    // gfx::ResourceType::Texture
    uint32_t ImageFileFormat; // ImageFileFormat::
};

struct PaletteEntry
{
    uint8_t peRed, peGreen, peBlue, peFlags;
};

// width/height 0 or Default: the image's size. Every size is rounded up to a power of two and limited
// to 4096. mipLevels: one level is made whatever is asked. colorKey: 0 means none; otherwise every
// image texel equal to it (as 0xAARRGGBB, alpha included) becomes transparent black before scaling.
// srcInfo may be null; palette is not written (every texture format here is a true-colour one).
gfx::HResult CreateTextureFromFileInMemoryEx(gfx::Device* device, const void* data, uint32_t size,
                                             uint32_t width, uint32_t height, uint32_t mipLevels,
                                             uint32_t usage, uint32_t format, uint32_t pool, uint32_t filter,
                                             uint32_t mipFilter, gfx::Color colorKey, ImageInfo* srcInfo,
                                             PaletteEntry* palette, gfx::Texture** texture);

// The same for a file; the Windows-style path is resolved like every game path (os::OpenFile).
// A file that cannot be opened gives gfx::Result::NotFound.
gfx::HResult CreateTextureFromFileEx(gfx::Device* device, const char* srcFile, uint32_t width,
                                     uint32_t height, uint32_t mipLevels, uint32_t usage, uint32_t format,
                                     uint32_t pool, uint32_t filter, uint32_t mipFilter, gfx::Color colorKey,
                                     ImageInfo* srcInfo, PaletteEntry* palette, gfx::Texture** texture);

} // namespace dx
