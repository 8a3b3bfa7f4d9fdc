// Texture creation from image files: every format decoded from small files written here, damaged and
// truncated files refused, the power-of-two scaling, the conversions into each texture format and
// the colour key.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/d3dx/Texture.h"
#include "platform/gfx/GfxTesting.h"
#include "tests/platform/d3dx/CodecWriters.h"
#include "tests/platform/d3dx/D3dxFixture.h"
#include "tools/ImageWriters.h"

namespace
{

using d3dxtest::ReadTexels;
using tools::Bytes;
namespace Fmt = gfx::Format;
namespace Iff = dx::ImageFileFormat;

constexpr uint32_t W = 4, H = 2; // small and already a power of two: texels come back unscaled

// Opaque colours, including the extremes.
const std::vector<uint32_t> kOpaque = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                       0xFF000000, 0xFF112233, 0xFF808080, 0xFFFFFF00};
// Alpha from 0x00 to 0xFF, for formats that keep alpha.
const std::vector<uint32_t> kAlpha = {0x80FF0000, 0x0000FF00, 0xFF0000FF, 0x40FFFFFF,
                                      0xFF000000, 0xC0112233, 0x10808080, 0xFFFFFF00};
// Colours every 16-bit format holds exactly.
const std::vector<uint32_t> kPure = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                     0xFF000000, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00};
// Alpha only 0x00 or 0xFF, which one alpha bit holds.
const std::vector<uint32_t> kPureAlpha1 = {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x00FFFFFF,
                                           0xFF000000, 0x0000FFFF, 0xFFFF00FF, 0x00FFFF00};
// Each alpha has two equal nibbles, so 4-bit alpha expands back exactly; for example, 0x8 becomes
// 0x88.
const std::vector<uint32_t> kPureAlpha4 = {0x88FF0000, 0x0000FF00, 0xFF0000FF, 0x33FFFFFF,
                                           0xFF000000, 0x1100FFFF, 0xEEFF00FF, 0x77FFFF00};
// Grey levels around the middle and at both ends.
const std::vector<uint32_t> kGrey = {0xFF000000, 0xFF101010, 0xFF202020, 0xFF7F7F7F,
                                     0xFF808080, 0xFFC0C0C0, 0xFFFEFEFE, 0xFFFFFFFF};
// A palette of four colours and the indices of the 4 × 2 image into it.
const std::vector<uint32_t> kPalette = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00123456};
// Each of the four palette entries is used twice.
const std::vector<uint32_t> kIndices = {0, 1, 2, 3, 3, 2, 1, 0};

// Palette entries carry alpha 0, but decoded texels are opaque, so the expected value ORs in
// 0xFF000000. For example, index 3 gives 0xFF123456.
std::vector<uint32_t> Paletted(const std::vector<uint32_t>& indices)
{
    std::vector<uint32_t> out;
    for (uint32_t i : indices)
        out.push_back(0xFF000000u | kPalette[i]);
    return out;
}

// A 4 × 2 bitmap description. At 1 bit it uses two colours, at 4 and 8 bits kPalette with
// kIndices, and above 8 bits kOpaque as direct colour.
tools::BmpImage Bmp(uint32_t bpp, bool topDown = false, bool fileHeader = true)
{
    tools::BmpImage b;
    b.width = W;
    b.height = H;
    b.bitsPerPixel = bpp;
    b.topDown = topDown;
    b.fileHeader = fileHeader;
    if (bpp <= 8)
    {
        b.palette = bpp == 1 ? std::vector<uint32_t>{0x00FF0000, 0x0000FF00} : kPalette;
        b.pixels = bpp == 1 ? std::vector<uint32_t>{0, 1, 1, 0, 1, 0, 0, 1} : kIndices;
    }
    else
        b.pixels = kOpaque;
    return b;
}

tools::TgaImage Tga(uint32_t bpp, bool rle, bool topOrigin, const std::vector<uint32_t>& pixels)
{
    tools::TgaImage t;
    t.width = W;
    t.height = H;
    t.bitsPerPixel = bpp;
    t.rle = rle;
    t.topOrigin = topOrigin;
    t.pixels = pixels;
    return t;
}

// Little-endian; it takes the bytes by value and returns the grown copy.
Bytes Put16(Bytes b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
    return b;
}

Bytes Put32(Bytes b, uint32_t v)
{
    // Low 16 bits first, so the 32-bit value is little-endian too.
    return Put16(Put16(std::move(b), v & 0xFFFF), v >> 16);
}

// One colour block: red and blue ends, texel t takes index t % 4 (0xE4 per row).
Bytes ColourBlock(uint32_t c0, uint32_t c1)
{
    // Endpoints c0 and c1 as little-endian 16-bit values, then one byte of four 2-bit indices per
    // row. 0xE4 is 11 10 01 00 in binary, so column x takes index x.
    return Put32(Put16(Put16({}, c0), c1), 0xE4E4E4E4u);
}

Bytes Dxt1Block(uint32_t c0, uint32_t c1)
{
    return ColourBlock(c0, c1);
}

Bytes Dxt3Block()
{
    Bytes b; // texel t has alpha t (4 bits)
    for (uint32_t i = 0; i < 8; ++i)
        b.push_back(static_cast<uint8_t>((2 * i) | ((2 * i + 1) << 4)));
    const Bytes c = ColourBlock(0xF800, 0x001F);
    b.insert(b.end(), c.begin(), c.end());
    return b;
}

Bytes Dxt5Block()
{
    // Alpha endpoints 255 then 0. The 48 bits that follow hold a 3-bit index per texel, starting
    // from the lowest bit.
    Bytes b{255, 0};
    uint64_t bits = 0; // texel t takes alpha index t % 8
    for (uint32_t t = 0; t < 16; ++t)
        bits |= static_cast<uint64_t>(t % 8) << (3 * t);
    for (int i = 0; i < 6; ++i)
        b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    const Bytes c = ColourBlock(0xF800, 0x001F);
    b.insert(b.end(), c.begin(), c.end());
    return b;
}

// The 4 × 4 texels of the colour block above: rows of red, blue, two thirds red, two thirds blue.
std::vector<uint32_t> BlockTexels(uint32_t c2, uint32_t c3, uint32_t c0 = 0xFFFF0000,
                                  uint32_t c1 = 0xFF0000FF)
{
    // The same four colours in every row, so column x holds colour x.
    std::vector<uint32_t> row = {c0, c1, c2, c3}, out;
    for (int i = 0; i < 4; ++i)
        out.insert(out.end(), row.begin(), row.end());
    return out;
}

// 8 × 2 indices whose rows hold runs and odd and even absolute stretches (with padding).
const std::vector<uint32_t> kRleIndices = {2, 3, 1, 0, 0, 0, 3, 3, 1, 2, 3, 1, 2, 0, 0, 0};

// An 8 × 2 run-length bitmap of kRleIndices in kPalette.
tools::BmpImage RleBmp(uint32_t bpp)
{
    tools::BmpImage b;
    b.width = 8;
    b.height = 2;
    b.bitsPerPixel = bpp;
    b.palette = kPalette;
    b.pixels = kRleIndices;
    b.rle = true;
    return b;
}

// A w × h run-length bitmap of kPalette around hand-made codes (the size fields are not read).
Bytes RleCodes(uint32_t bpp, uint32_t w, uint32_t h, const Bytes& codes)
{
    tools::BmpImage b;
    b.width = w;
    b.height = h;
    b.bitsPerPixel = bpp;
    b.palette = kPalette;
    b.pixels.assign(static_cast<size_t>(w) * h, 0);
    b.rle = true;
    Bytes file = tools::WriteBmp(b);
    // Keeps the 14-byte file header, the 40-byte info header and the 4-byte palette entries, drops
    // the writer's own codes and appends `codes` in their place.
    file.resize(14 + 40 + kPalette.size() * 4);
    file.insert(file.end(), codes.begin(), codes.end());
    return file;
}

// Bitmaps with channel masks, which the writer does not make: a 56-byte header with an alpha mask
// (32 bits), and a 40-byte header followed by the masks (16 bits, 5-6-5).
Bytes BitFieldsBmp(bool withAlpha)
{
    // With alpha, the 56-byte header holds all four masks inside it. The 16-bit variant has a
    // 40-byte header with three masks after it, hence the extra 12 bytes before the pixels.
    const uint32_t headerSize = withAlpha ? 56 : 40, bpp = withAlpha ? 32 : 16;
    const uint32_t offBits = 14 + headerSize + (withAlpha ? 0 : 12);
    Bytes b{'B', 'M'};
    // File size: the pixels take 8 bytes, either two 32-bit texels or one 16-bit row of 4 bytes.
    b = Put32(std::move(b), offBits + 8);
    b = Put32(std::move(b), 0);
    b = Put32(std::move(b), offBits);
    // Header size, width 2, height 1.
    for (uint32_t v : {headerSize, 2u, 1u})
        b = Put32(std::move(b), v);
    // One plane, then the bit count.
    b = Put16(Put16(std::move(b), 1), bpp);
    // Compression 3, then 8 bytes of image, the two resolutions, and zero colours used and
    // important.
    for (uint32_t v : {3u, 8u, 2835u, 2835u, 0u, 0u})
        b = Put32(std::move(b), v);
    const std::vector<uint32_t> masks = withAlpha ? std::vector<uint32_t>{0xFF0000, 0xFF00, 0xFF, 0xFF000000u}
                                                  : std::vector<uint32_t>{0xF800, 0x07E0, 0x001F};
    for (uint32_t m : masks)
        b = Put32(std::move(b), m);
    if (withAlpha)
        return Put32(Put32(std::move(b), 0x80FF0000u), 0x20123456u);
    // In 5-6-5, 0xF800 is full red and 0x07E0 full green, which decode to 0xFFFF0000 and
    // 0xFF00FF00.
    return Put16(Put16(std::move(b), 0xF800), 0x07E0); // one row of exactly 4 bytes
}

struct DecodeCase
{
    const char* name;
    Bytes file;
    uint32_t width, height;
    std::vector<uint32_t> argb; // what an A8R8G8B8 texture holds
    uint32_t natural;           // the format Unknown picks (Dxt1: the file's blocks are kept)
    // What ImageInfo must report as the file's kind.
    uint32_t fileFormat;
    // Largest allowed difference in each of the four bytes; 0 means exact.
    int tolerance; // per channel; lossy formats only
};

// Each case is checked twice by DecodesEveryFormat (natural format, then A8R8G8B8), and
// RefusesTruncatedFiles cuts each one short.
std::vector<DecodeCase> DecodeCases()
{
    std::vector<DecodeCase> c;
    c.push_back({"bmp 24 bottom-up", tools::WriteBmp(Bmp(24)), W, H, kOpaque, Fmt::X8R8G8B8, Iff::Bmp, 0});
    c.push_back(
        {"bmp 24 top-down", tools::WriteBmp(Bmp(24, true)), W, H, kOpaque, Fmt::X8R8G8B8, Iff::Bmp, 0});
    {
        tools::BmpImage b = Bmp(32);
        // The expected texels are kAlpha made opaque, because the fourth byte is not read.
        b.pixels = kAlpha; // the fourth byte of a plain 32-bit bitmap is unused
        std::vector<uint32_t> opaque;
        for (uint32_t p : kAlpha)
            opaque.push_back(p | 0xFF000000u);
        c.push_back({"bmp 32", tools::WriteBmp(b), W, H, opaque, Fmt::X8R8G8B8, Iff::Bmp, 0});
    }
    c.push_back(
        {"bmp 8 palette", tools::WriteBmp(Bmp(8)), W, H, Paletted(kIndices), Fmt::X8R8G8B8, Iff::Bmp, 0});
    c.push_back({"bmp 4 palette", tools::WriteBmp(Bmp(4, true)), W, H, Paletted(kIndices), Fmt::X8R8G8B8,
                 Iff::Bmp, 0});
    c.push_back({"bmp 1 palette", tools::WriteBmp(Bmp(1)), W, H, Paletted({0, 1, 1, 0, 1, 0, 0, 1}),
                 Fmt::X8R8G8B8, Iff::Bmp, 0});
    c.push_back(
        {"packed dib", tools::WriteBmp(Bmp(24, false, false)), W, H, kOpaque, Fmt::X8R8G8B8, Iff::Dib, 0});
    c.push_back(
        {"bmp 8 rle", tools::WriteBmp(RleBmp(8)), 8, 2, Paletted(kRleIndices), Fmt::X8R8G8B8, Iff::Bmp, 0});
    c.push_back(
        {"bmp 4 rle", tools::WriteBmp(RleBmp(4)), 8, 2, Paletted(kRleIndices), Fmt::X8R8G8B8, Iff::Bmp, 0});
    // Bottom row: two of index 1, then the line ends early; a delta of 2 right and 2 up skips two
    // rows; two of index 3 at the top right. Skipped texels keep palette entry 0.
    c.push_back({"bmp 8 rle with early line end and delta",
                 RleCodes(8, 4, 4, {2, 1, 0, 0, 0, 2, 2, 2, 2, 3, 0, 1}), 4, 4,
                 Paletted({0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0}), Fmt::X8R8G8B8, Iff::Bmp, 0});
    // A 4-bit run alternates its two indices.
    c.push_back({"bmp 4 rle run of two indices", RleCodes(4, 8, 1, {5, 0x12, 3, 0x33, 0, 1}), 8, 1,
                 Paletted({1, 2, 1, 2, 1, 3, 3, 3}), Fmt::X8R8G8B8, Iff::Bmp, 0});
    // With an alpha mask, alpha is kept and the natural format has an alpha channel.
    c.push_back({"bmp 32 bit fields with alpha",
                 BitFieldsBmp(true),
                 2,
                 1,
                 {0x80FF0000, 0x20123456},
                 Fmt::A8R8G8B8,
                 Iff::Bmp,
                 0});
    c.push_back({"bmp 16 bit fields",
                 BitFieldsBmp(false),
                 2,
                 1,
                 {0xFFFF0000, 0xFF00FF00},
                 Fmt::X8R8G8B8,
                 Iff::Bmp,
                 0});
    c.push_back({"tga 24", tools::WriteTga(Tga(24, false, false, kOpaque)), W, H, kOpaque, Fmt::X8R8G8B8,
                 Iff::Tga, 0});
    c.push_back({"tga 32 rle top", tools::WriteTga(Tga(32, true, true, kAlpha)), W, H, kAlpha, Fmt::A8R8G8B8,
                 Iff::Tga, 0});
    c.push_back({"tga 32 bottom", tools::WriteTga(Tga(32, false, false, kAlpha)), W, H, kAlpha, Fmt::A8R8G8B8,
                 Iff::Tga, 0});
    // 16-bit TGA keeps one alpha bit, so only alphas of 0x00 and 0xFF go in.
    c.push_back({"tga 16 rle", tools::WriteTga(Tga(16, true, false, kPureAlpha1)), W, H, kPureAlpha1,
                 Fmt::A8R8G8B8, Iff::Tga, 0});
    c.push_back({"tga 8 grey rle", tools::WriteTga(Tga(8, true, true, kGrey)), W, H, kGrey, Fmt::X8R8G8B8,
                 Iff::Tga, 0});
    {
        tools::TgaImage t = Tga(8, true, false, kIndices);
        t.palette = kPalette;
        c.push_back({"tga colour-mapped rle", tools::WriteTga(t), W, H, Paletted(kIndices), Fmt::X8R8G8B8,
                     Iff::Tga, 0});
    }
    {
        // Equal pixels across a row end: the run packet crosses into the next row.
        tools::TgaImage t = Tga(24, true, true, std::vector<uint32_t>(W * H, 0xFF336699));
        c.push_back({"tga rle run over rows", tools::WriteTga(t), W, H,
                     std::vector<uint32_t>(W * H, 0xFF336699), Fmt::X8R8G8B8, Iff::Tga, 0});
    }
    c.push_back({"ppm P6", tools::WritePpm(W, H, kOpaque), W, H, kOpaque, Fmt::X8R8G8B8, Iff::Ppm, 0});
    {
        // Two bytes per sample above a maximum of 255, big-endian.
        const std::string head = "P6 1 1 65535\n";
        Bytes ppm(head.begin(), head.end());
        for (uint8_t v : {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00})
            ppm.push_back(v);
        // Only the high byte of each 16-bit sample counts: FFFF gives FF, 8000 gives 80 and 0000
        // gives 00, which makes 0xFFFF8000.
        c.push_back({"ppm P6 16-bit samples", ppm, 1, 1, {0xFFFF8000}, Fmt::X8R8G8B8, Iff::Ppm, 0});
    }
    c.push_back({"ppm P3", tools::WritePpm(W, H, kOpaque, false), W, H, kOpaque, Fmt::X8R8G8B8, Iff::Ppm, 0});
    c.push_back({"dds A8R8G8B8", tools::WriteDds(W, H, Fmt::A8R8G8B8, kAlpha), W, H, kAlpha, Fmt::A8R8G8B8,
                 Iff::Dds, 0});
    c.push_back({"dds X8R8G8B8", tools::WriteDds(W, H, Fmt::X8R8G8B8, kOpaque), W, H, kOpaque, Fmt::X8R8G8B8,
                 Iff::Dds, 0});
    c.push_back(
        {"dds R5G6B5", tools::WriteDds(W, H, Fmt::R5G6B5, kPure), W, H, kPure, Fmt::R5G6B5, Iff::Dds, 0});
    c.push_back({"dds A1R5G5B5", tools::WriteDds(W, H, Fmt::A1R5G5B5, kPureAlpha1), W, H, kPureAlpha1,
                 Fmt::A1R5G5B5, Iff::Dds, 0});
    c.push_back({"dds A4R4G4B4", tools::WriteDds(W, H, Fmt::A4R4G4B4, kPureAlpha4), W, H, kPureAlpha4,
                 Fmt::A4R4G4B4, Iff::Dds, 0});
    // DXT1 keeps its blocks under Unknown; the texels are what an A8R8G8B8 request decodes.
    c.push_back({"dds DXT1 four colours", tools::WriteDdsBlocks(4, 4, "DXT1", Dxt1Block(0xF800, 0x001F)), 4,
                 4, BlockTexels(0xFFAA0055, 0xFF5500AA), Fmt::Dxt1, Iff::Dds, 0});
    // With c0 (blue) below c1 (red), the block is in three-colour mode: index 2 is their midpoint
    // and index 3 is transparent black.
    c.push_back({"dds DXT1 three colours and transparent",
                 tools::WriteDdsBlocks(4, 4, "DXT1", Dxt1Block(0x001F, 0xF800)), 4, 4,
                 BlockTexels(0xFF800080, 0x00000000, 0xFF0000FF, 0xFFFF0000), Fmt::Dxt1, Iff::Dds, 0});
    {
        // With c0 above c1, indices 2 and 3 mix the ends two thirds to one third; for example,
        // 0xAA is about two thirds of 0xFF.
        std::vector<uint32_t> t = BlockTexels(0xFFAA0055, 0xFF5500AA);
        for (uint32_t i = 0; i < 16; ++i)
            t[i] = (t[i] & 0xFFFFFF) | ((i * 17) << 24);
        c.push_back({"dds DXT3", tools::WriteDdsBlocks(4, 4, "DXT3", Dxt3Block()), 4, 4, t, Fmt::A8R8G8B8,
                     Iff::Dds, 0});
    }
    {
        // Since 255 is above 0, indices 2 to 7 interpolate. For example, index 2 is (6 × 255 + 0)
        // / 7, about 219.
        const uint32_t alphas[8] = {255, 0, 219, 182, 146, 109, 73, 36};
        std::vector<uint32_t> t = BlockTexels(0xFFAA0055, 0xFF5500AA);
        for (uint32_t i = 0; i < 16; ++i)
            t[i] = (t[i] & 0xFFFFFF) | (alphas[i % 8] << 24);
        c.push_back({"dds DXT5", tools::WriteDdsBlocks(4, 4, "DXT5", Dxt5Block()), 4, 4, t, Fmt::A8R8G8B8,
                     Iff::Dds, 0});
    }
    // A 2 × 2 image still takes a full block and shows its top-left 2 × 2 texels.
    c.push_back({"dds DXT1 2x2 inside one block",
                 tools::WriteDdsBlocks(2, 2, "DXT1", Dxt1Block(0xF800, 0x001F)),
                 2,
                 2,
                 {0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF},
                 Fmt::Dxt1,
                 Iff::Dds,
                 0});
    c.push_back(
        {"png with alpha", d3dxtest::WritePng(W, H, kAlpha, true), W, H, kAlpha, Fmt::A8R8G8B8, Iff::Png, 0});
    c.push_back({"png without alpha", d3dxtest::WritePng(W, H, kOpaque, false), W, H, kOpaque, Fmt::X8R8G8B8,
                 Iff::Png, 0});
    {
        // 16 bits per sample, as tools that strip metadata write them: the stored values are
        // sRGB like those of an 8-bit file, not linear light. Each sample is an 8-bit level × 257.
        std::vector<uint16_t> rgb;
        std::vector<uint16_t> rgba;
        for (uint32_t p : kAlpha)
        {
            // The shift order writes r, g and b, then alpha last; the alpha sample goes only into
            // rgba.
            for (int shift : {16, 8, 0, 24})
            {
                // Multiplying by 257 puts the level in both bytes; for example, 0x80 becomes
                // 0x8080, so the high byte is the 8-bit level again.
                const uint16_t sample = static_cast<uint16_t>(((p >> shift) & 0xFF) * 257);
                if (shift != 24)
                    rgb.push_back(sample);
                rgba.push_back(sample);
            }
        }
        std::vector<uint32_t> opaque;
        for (uint32_t p : kAlpha)
            opaque.push_back(p | 0xFF000000u);
        c.push_back({"png 16-bit without gamma chunk", d3dxtest::WritePng16(W, H, rgb, false), W, H, opaque,
                     Fmt::X8R8G8B8, Iff::Png, 0});
        c.push_back({"png 16-bit with alpha without gamma chunk", d3dxtest::WritePng16(W, H, rgba, true), W,
                     H, kAlpha, Fmt::A8R8G8B8, Iff::Png, 0});
        // A gamma chunk of 1/2.2 is (nearly) sRGB: the same levels within a step.
        c.push_back({"png 16-bit with gamma chunk", d3dxtest::WritePng16(W, H, rgb, false, 45455), W, H,
                     opaque, Fmt::X8R8G8B8, Iff::Png, 1});
    }
    {
        const std::vector<uint32_t> flat(8 * 8, 0xFF4080C0);
        // An 8 × 8 flat colour; JPEG is lossy, so each channel may be off by up to 3.
        c.push_back({"jpeg", d3dxtest::WriteJpeg(8, 8, flat), 8, 8, flat, Fmt::X8R8G8B8, Iff::Jpg, 3});
    }
    return c;
}

class TextureFileTest : public d3dxtest::RecordingDeviceTest
{
protected:
    // Loads one level into the managed pool. The default mip filter is used and a key of 0 keys
    // nothing, which is how the cases below rely on it; the size defaults to the image's own.
    gfx::HResult Load(const Bytes& file, gfx::Texture** texture, uint32_t format = Fmt::Unknown,
                      dx::ImageInfo* info = nullptr, uint32_t width = dx::Default,
                      uint32_t height = dx::Default, uint32_t filter = dx::Default, gfx::Color key = 0)
    {
        return dx::CreateTextureFromFileInMemoryEx(device_, file.data(), static_cast<uint32_t>(file.size()),
                                                   width, height, 1, 0, format, gfx::Pool::Managed, filter,
                                                   dx::Default, key, info, nullptr, texture);
    }

    // Loads as `format` (A8R8G8B8 unless told otherwise) and reads the texels back. It returns
    // empty Texels when no texture comes back.
    d3dxtest::Texels LoadTexels(const Bytes& file, uint32_t format = Fmt::A8R8G8B8,
                                uint32_t width = dx::Default, uint32_t height = dx::Default,
                                uint32_t filter = dx::Default, gfx::Color key = 0)
    {
        gfx::Texture* t = nullptr;
        EXPECT_EQ(Load(file, &t, format, nullptr, width, height, filter, key), gfx::Result::Ok);
        if (!t)
            return {};
        d3dxtest::Texels texels = ReadTexels(t);
        t->Release();
        return texels;
    }
};

// Compares all four bytes, alpha included, each within `tolerance`.
bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
            tolerance)
            return false;
    return true;
}

TEST_F(TextureFileTest, DecodesEveryFormat)
{
    for (const DecodeCase& c : DecodeCases())
    {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        dx::ImageInfo info{};
        gfx::Texture* natural = nullptr;
        // Unknown lets the loader choose the format, which is compared with the case's natural
        // format.
        ASSERT_EQ(Load(c.file, &natural, Fmt::Unknown, &info), gfx::Result::Ok);
        EXPECT_EQ(info.Width, c.width);
        EXPECT_EQ(info.Height, c.height);
        EXPECT_EQ(info.Format, c.natural);
        EXPECT_EQ(info.ImageFileFormat, c.fileFormat);
        const d3dxtest::Texels kept = ReadTexels(natural);
        EXPECT_EQ(kept.format, c.natural);
        if (c.natural == Fmt::Dxt1) // the blocks come right after the 128 header bytes
        {
            EXPECT_EQ(kept.blocks, Bytes(c.file.begin() + 128, c.file.end()));
        }
        natural->Release();

        // A second load as A8R8G8B8 gives texels that can be compared across all formats.
        const d3dxtest::Texels t = LoadTexels(c.file);
        ASSERT_EQ(t.values.size(), c.argb.size());
        for (size_t i = 0; i < c.argb.size(); ++i)
            EXPECT_TRUE(Near(t.values[i], c.argb[i], c.tolerance))
                << "texel " << i << ": " << std::hex << t.values[i] << " instead of " << c.argb[i];
    }
}

// An 8 × 8 DXT1 file of four different blocks, so that a block out of place shows.
Bytes FourBlockDxt1(uint32_t width = 8, uint32_t height = 8)
{
    Bytes blocks;
    for (const Bytes& b : {Dxt1Block(0xF800, 0x001F), Dxt1Block(0x07E0, 0x001F), Dxt1Block(0x001F, 0xF800),
                           Dxt1Block(0xFFFF, 0x0000), Dxt1Block(0x0000, 0xFFFF), Dxt1Block(0x7BEF, 0x0000)})
        blocks.insert(blocks.end(), b.begin(), b.end());
    // Sizes the blocks to the exact count for the image: 8 × 8 takes 4 blocks (32 bytes) of the
    // six, 12 × 4 takes 3, and 2 × 2 takes 1.
    blocks.resize((width + 3) / 4 * 8 * ((height + 3) / 4));
    return tools::WriteDdsBlocks(width, height, "DXT1", blocks);
}

TEST_F(TextureFileTest, Dxt1FileKeepsItsBlocksOnlyWhenNothingChangesItsTexels)
{
    const struct
    {
        const char* name;
        Bytes file;
        uint32_t format, width, height;
        gfx::Color key;
        bool kept; // else decoded as an A8R8G8B8 request with the same arguments
        // Size of the texture actually made; 12 × 4 rounds up to 16 × 4.
        uint32_t textureWidth, textureHeight;
    } cases[] = {
        {"unknown", FourBlockDxt1(), Fmt::Unknown, dx::Default, dx::Default, 0, true, 8, 8},
        {"default", FourBlockDxt1(), dx::Default, dx::Default, dx::Default, 0, true, 8, 8},
        {"its own size asked for", FourBlockDxt1(), Fmt::Unknown, 8, 8, 0, true, 8, 8},
        {"two by two", FourBlockDxt1(2, 2), Fmt::Unknown, dx::Default, dx::Default, 0, true, 2, 2},
        {"colour key", FourBlockDxt1(), Fmt::Unknown, dx::Default, dx::Default, 0xFFFF0000, false, 8, 8},
        {"scaled up", FourBlockDxt1(), Fmt::Unknown, 16, dx::Default, 0, false, 16, 8},
        {"scaled down", FourBlockDxt1(), Fmt::Unknown, dx::Default, 4, 0, false, 8, 4},
        {"not a power of two", FourBlockDxt1(12, 4), Fmt::Unknown, dx::Default, dx::Default, 0, false, 16, 4},
        {"A8R8G8B8 asked for", FourBlockDxt1(), Fmt::A8R8G8B8, dx::Default, dx::Default, 0, false, 8, 8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        gfx::Texture* t = nullptr;
        dx::ImageInfo info{};
        ASSERT_EQ(Load(c.file, &t, c.format, &info, c.width, c.height, dx::Default, c.key), gfx::Result::Ok);
        const d3dxtest::Texels texels = ReadTexels(t);
        t->Release();
        EXPECT_EQ(texels.width, c.textureWidth);
        EXPECT_EQ(texels.height, c.textureHeight);
        EXPECT_EQ(info.ImageFileFormat, Iff::Dds);
        if (c.kept)
        {
            EXPECT_EQ(texels.format, Fmt::Dxt1);
            EXPECT_EQ(info.Format, Fmt::Dxt1);
            EXPECT_EQ(texels.blocks, Bytes(c.file.begin() + 128, c.file.end()));
            continue;
        }
        EXPECT_EQ(texels.format, Fmt::A8R8G8B8);
        EXPECT_EQ(info.Format, Fmt::A8R8G8B8);
        // Without the kept blocks, the texels must equal those of a plain A8R8G8B8 load with the
        // same size and key.
        EXPECT_EQ(texels.values,
                  LoadTexels(c.file, Fmt::A8R8G8B8, c.width, c.height, dx::Default, c.key).values);
    }
}

TEST_F(TextureFileTest, Dxt1FileIsDecodedWhenTheDeviceMakesNoDxt1Texture)
{
    const Bytes file = FourBlockDxt1();
    // The injected result makes the next texture creation fail. The load still succeeds through a
    // later creation, found among the recorded calls.
    gfx::recording::InjectResult("CreateTexture", gfx::Result::InvalidCall);
    gfx::Texture* t = nullptr;
    dx::ImageInfo info{};
    ASSERT_EQ(Load(file, &t, Fmt::Unknown, &info), gfx::Result::Ok);
    const std::vector<std::string> creations = {"CreateTexture(8,8,1,0,827611204,1)",
                                                "CreateTexture(8,8,1,0,21,1)"};
    EXPECT_EQ(gfx::recording::Calls().front(), creations[0]);
    EXPECT_NE(std::find(gfx::recording::Calls().begin(), gfx::recording::Calls().end(), creations[1]),
              gfx::recording::Calls().end());
    EXPECT_EQ(info.Format, Fmt::A8R8G8B8);
    const d3dxtest::Texels texels = ReadTexels(t);
    t->Release();
    EXPECT_EQ(texels.format, Fmt::A8R8G8B8);
    EXPECT_EQ(texels.values, LoadTexels(file).values);

    // A Dxt1 texture made but not locked is no reason to decode: the failure is the caller's.
    gfx::recording::InjectResult("LockRect", gfx::Result::InvalidCall);
    // A non-null value shows that the failure writes null to the output.
    t = reinterpret_cast<gfx::Texture*>(1);
    EXPECT_EQ(Load(file, &t), gfx::Result::InvalidCall);
    EXPECT_EQ(t, nullptr);
    // The DXT1 texture that was made is released again.
    EXPECT_EQ(gfx::recording::LiveResources(), 0);
}

TEST_F(TextureFileTest, RefusesTruncatedFiles)
{
    for (const DecodeCase& c : DecodeCases())
    {
        if (std::string(c.name) == "ppm P3")
            continue; // text: a shorter file may still be complete
        // Cuts to one byte short, to half, to 10 bytes and to a single byte; each must be refused
        // as invalid data.
        for (size_t cut : {c.file.size() - 1, c.file.size() / 2, size_t(10), size_t(1)})
        {
            SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(cut));
            Bytes shorter(c.file.begin(), c.file.begin() + cut);
            gfx::Texture* t = reinterpret_cast<gfx::Texture*>(1);
            EXPECT_EQ(Load(shorter, &t), dx::Result::InvalidData);
            EXPECT_EQ(t, nullptr);
        }
    }
    EXPECT_EQ(gfx::recording::LiveResources(), 0);
}

// Overwrites bytes starting at `at`; at() throws if a patch runs past the end.
Bytes Patched(Bytes b, size_t at, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t v : bytes)
        b.at(at++) = v;
    return b;
}

TEST_F(TextureFileTest, RefusesDamagedFiles)
{
    const Bytes bmp = tools::WriteBmp(Bmp(24));
    const Bytes tga = tools::WriteTga(Tga(24, false, false, kOpaque));
    const Bytes dds = tools::WriteDds(W, H, Fmt::A8R8G8B8, kAlpha);
    const Bytes png = d3dxtest::WritePng(W, H, kAlpha, true);
    // Offsets in BMP: 10 pixel offset, 14 header size, 18 width, 22 height, 28 bit count, 30
    // compression. In TGA: 0 id length, 2 image type, 12 width and height. In DDS: 4 header size,
    // 12 height then width, 92 red mask. In PNG: 29 is the header chunk's checksum.
    const struct
    {
        const char* name;
        Bytes file;
    } cases[] = {
        {"bmp with 7 bits per pixel", Patched(bmp, 28, {7})},
        {"bmp 24 claiming run-length compression", Patched(bmp, 30, {1})},
        {"bmp 8 rle run past the row end", RleCodes(8, 4, 1, {5, 1, 0, 1})},
        {"bmp 8 rle run after a short one past the row end", RleCodes(8, 4, 1, {2, 1, 3, 1, 0, 1})},
        {"bmp 8 rle absolute run past the row end", RleCodes(8, 4, 1, {0, 5, 1, 2, 3, 1, 2, 0, 0, 1})},
        {"bmp 4 rle absolute run past the row end", RleCodes(4, 4, 1, {0, 5, 0x12, 0x31, 0x20, 0, 0, 1})},
        {"bmp 8 rle absolute run past the data", RleCodes(8, 4, 1, {0, 4, 1, 2})},
        {"bmp 8 rle delta past the right edge", RleCodes(8, 4, 2, {0, 2, 5, 0, 0, 1})},
        {"bmp 8 rle delta past the last row", RleCodes(8, 4, 2, {0, 2, 0, 2, 0, 1})},
        {"bmp 8 rle delta cut short", RleCodes(8, 4, 2, {0, 2, 1})},
        {"bmp 8 rle run above the last row", RleCodes(8, 4, 1, {0, 0, 2, 1, 0, 1})},
        {"bmp 8 rle line end beyond the last row", RleCodes(8, 4, 1, {0, 0, 0, 0, 0, 1})},
        {"bmp 8 rle without end of bitmap", RleCodes(8, 4, 1, {4, 1, 0, 0})},
        {"bmp 4 bits claiming rle8", Patched(tools::WriteBmp(RleBmp(4)), 30, {1})},
        {"bmp 8 rle stored top-down", Patched(tools::WriteBmp(RleBmp(8)), 22, {0xFE, 0xFF, 0xFF, 0xFF})},
        {"bmp of width 0", Patched(bmp, 18, {0, 0, 0, 0})},
        {"bmp pixels offset past the end", Patched(bmp, 10, {0xFF, 0xFF, 0, 0})},
        {"bmp header size beyond the file", Patched(bmp, 14, {0xFF, 0xFF, 0, 0})},
        {"bmp claiming 65535 rows", Patched(bmp, 22, {0xFF, 0xFF, 0, 0})},
        {"tga of image type 5", Patched(tga, 2, {5})},
        {"tga claiming 65535 × 65535", Patched(tga, 12, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"tga id field past the end", Patched(tga, 0, {0xFF})},
        {"dds with another header size", Patched(dds, 4, {100})},
        {"dds DXT2", tools::WriteDdsBlocks(4, 4, "DXT2", Dxt3Block())},
        {"dds with split channel masks", Patched(dds, 92, {0x0F, 0xF0, 0xF0, 0x00})},
        {"dds claiming 16384 × 16384", Patched(dds, 12, {0, 0x40, 0, 0, 0, 0x40, 0, 0})},
        {"ppm with maximum 0", Bytes{'P', '6', ' ', '1', ' ', '1', ' ', '0', '\n', 1, 2, 3}},
        {"ppm P3 sample above the maximum",
         Bytes{'P', '3', ' ', '1', ' ', '1', ' ', '9', ' ', '1', ' ', '2', ' ', '1', '0'}},
        {"ppm P3 with a letter for a sample",
         Bytes{'P', '3', ' ', '1', ' ', '1', ' ', '9', ' ', '1', ' ', 'x', ' ', '1'}},
        {"png with a damaged header crc", Patched(png, 29, {0})},
        {"png with a damaged data chunk", Patched(png, png.size() - 20, {0x55, 0x55, 0x55, 0x55})},
        {"jpeg signature alone", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}},
        {"unknown bytes", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        gfx::Texture* t = nullptr;
        EXPECT_EQ(Load(c.file, &t), dx::Result::InvalidData);
        EXPECT_EQ(t, nullptr);
    }
    // Refused files leave no texture behind.
    EXPECT_EQ(gfx::recording::LiveResources(), 0);
}

// A w × 1 grey ramp of the given levels as a 24-bit bitmap.
Bytes GreyRow(const std::vector<uint32_t>& levels)
{
    // A levels.size() × 1 grey bitmap; each level v becomes 0xFF000000 | v × 0x010101.
    tools::BmpImage b;
    b.width = static_cast<uint32_t>(levels.size());
    b.height = 1;
    for (uint32_t v : levels)
        b.pixels.push_back(0xFF000000u | v * 0x010101u);
    return tools::WriteBmp(b);
}

// A 3 × 5 image. By default, or with 0, it rounds up to 4 × 8, and a request of 5 × 3 rounds up to
// 8 × 4. A width of 1 << 20 is limited to 4096.
TEST_F(TextureFileTest, RoundsSizesUpToPowersOfTwo)
{
    tools::BmpImage b;
    b.width = 3;
    b.height = 5;
    b.pixels.assign(15, 0xFF204060);
    const Bytes file = tools::WriteBmp(b);
    const struct
    {
        uint32_t width, height, expectWidth, expectHeight;
    } cases[] = {
        {dx::Default, dx::Default, 4, 8}, {0, 0, 4, 8}, {5, 3, 8, 4}, {16, 1, 16, 1}, {1u << 20, 2, 4096, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const d3dxtest::Texels t = LoadTexels(file, Fmt::A8R8G8B8, c.width, c.height);
        EXPECT_EQ(t.width, c.expectWidth);
        EXPECT_EQ(t.height, c.expectHeight);
        for (uint32_t v : t.values) // a flat image stays flat whatever the scale
            ASSERT_EQ(v, 0xFF204060u);
    }
    // Wider than any texture: scaled down to the largest size.
    const d3dxtest::Texels wide = LoadTexels(GreyRow(std::vector<uint32_t>(5000, 0x7F)));
    // 5000 texels wide are scaled down to 4096, and a flat row keeps its level.
    EXPECT_EQ(wide.width, 4096u);
    EXPECT_EQ(wide.values.front(), 0xFF7F7F7Fu);
}

TEST_F(TextureFileTest, ScalesWithTheChosenFilter)
{
    // Widening 3 to 4 makes each new texel cover three quarters of an old one. The box result for
    // texel 1 is (0.25 × 0x00 + 0.5 × 0x30) / 0.75 = 0x20. Point sampling picks the old texels 0,
    // 1, 1, 2.
    const Bytes ramp = GreyRow({0x00, 0x30, 0x60});
    const struct
    {
        const char* name;
        uint32_t filter, width;
        std::vector<uint32_t> levels;
    } cases[] = {
        // 3 → 4: each new texel averages the three quarters of the old row it covers.
        {"default is the box filter", dx::Default, dx::Default, {0x00, 0x20, 0x40, 0x60}},
        {"linear", dx::Filter::Linear, dx::Default, {0x00, 0x20, 0x40, 0x60}},
        {"box with the dither flag",
         dx::Filter::Box | dx::Filter::Dither,
         dx::Default,
         {0x00, 0x20, 0x40, 0x60}},
        {"point takes the nearest texel", dx::Filter::Point, dx::Default, {0x00, 0x30, 0x30, 0x60}},
        {"none places the image top-left", dx::Filter::None, dx::Default, {0x00, 0x30, 0x60, 0x00}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const d3dxtest::Texels t = LoadTexels(ramp, Fmt::X8R8G8B8, c.width, dx::Default, c.filter);
        ASSERT_EQ(t.values.size(), c.levels.size());
        for (size_t i = 0; i < c.levels.size(); ++i)
            EXPECT_EQ(t.values[i] & 0xFFu, c.levels[i]) << "texel " << i;
        // X8R8G8B8 texels read as opaque, whatever the filter.
        EXPECT_EQ(t.values[0] >> 24, 0xFFu);
    }
    // 4 → 2 when asked for: pairs averaged.
    const d3dxtest::Texels half = LoadTexels(GreyRow({0x10, 0x30, 0x80, 0xA0}), Fmt::X8R8G8B8, 2);
    ASSERT_EQ(half.values.size(), 2u);
    // Pairs averaged: (0x10 + 0x30) / 2 = 0x20 and (0x80 + 0xA0) / 2 = 0x90.
    EXPECT_EQ(half.values[0], 0xFF202020u);
    EXPECT_EQ(half.values[1], 0xFF909090u);

    gfx::Texture* t = nullptr;
    // A filter value of 6 is refused, and no texture is handed out.
    EXPECT_EQ(Load(ramp, &t, Fmt::Unknown, nullptr, dx::Default, dx::Default, 6), gfx::Result::InvalidCall);
    EXPECT_EQ(t, nullptr);
}

TEST_F(TextureFileTest, ConvertsIntoTheRequestedFormat)
{
    // Lossless sources: a DDS in A8R8G8B8.
    const Bytes file = tools::WriteDds(2, 1, Fmt::A8R8G8B8, {0x80FF8040, 0x7F0000FF});
    const struct
    {
        uint32_t format;
        uint32_t first, second;
    } cases[] = {
        {Fmt::A8R8G8B8, 0x80FF8040, 0x7F0000FF},
        {Fmt::X8R8G8B8, 0xFFFF8040, 0xFF0000FF}, // the unused byte reads opaque
        {Fmt::R8G8B8, 0xFFFF8040, 0xFF0000FF},   // becomes X8R8G8B8
        {Fmt::R5G6B5, 0xFC08, 0x001F},           // each channel rounded to its bits
        {Fmt::X1R5G5B5, 0xFE08, 0x801F},
        {Fmt::A1R5G5B5, 0xFE08, 0x001F}, // alpha 0x80 sets the bit, 0x7F does not
        {Fmt::A4R4G4B4, 0x8F84, 0x700F},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        // Rounded per channel. In R5G6B5, 0xFF8040 becomes red 31, green 0x80 × 63 / 255 ≈ 32 and
        // blue 0x40 × 31 / 255 ≈ 8, which gives 0xFC08. In A4R4G4B4 the same colour gives 8, F, 8,
        // 4, which is 0x8F84.
        const d3dxtest::Texels t = LoadTexels(file, c.format);
        EXPECT_EQ(t.format, c.format == Fmt::R8G8B8 ? Fmt::X8R8G8B8 : c.format);
        ASSERT_EQ(t.values.size(), 2u);
        EXPECT_EQ(t.values[0], c.first) << std::hex << t.values[0];
        EXPECT_EQ(t.values[1], c.second) << std::hex << t.values[1];
    }
    gfx::Texture* t = nullptr;
    // A format the loader cannot convert into is refused, and the output is null.
    EXPECT_EQ(Load(file, &t, Fmt::A2B10G10R10), gfx::Result::InvalidCall);
    EXPECT_EQ(t, nullptr);
}

TEST_F(TextureFileTest, ColourKeyMakesMatchingTexelsTransparentBlack)
{
    // The key 0xFF00FF00 matches only exactly: 0xFF00FE00 differs in green and 0x8000FF00 in
    // alpha, so both stay as they are.
    const Bytes file = tools::WriteTga(Tga(
        32, false, true,
        {0xFF00FF00, 0xFF00FE00, 0x8000FF00, 0xFF00FF00, 0xFF000000, 0xFF00FF00, 0x00000000, 0xFFFFFFFF}));
    const d3dxtest::Texels keyed =
        LoadTexels(file, Fmt::A8R8G8B8, dx::Default, dx::Default, dx::Default, 0xFF00FF00);
    const std::vector<uint32_t> expected = {0, 0xFF00FE00, 0x8000FF00, 0, 0xFF000000, 0, 0, 0xFFFFFFFF};
    EXPECT_EQ(keyed.values, expected);
    // Keyed before scaling: the key's texels blend in as transparent black.
    const Bytes row = tools::WriteBmp(
        []
        {
            tools::BmpImage b;
            b.width = 2;
            b.height = 1;
            b.pixels = {0xFFFF00FF, 0xFFFFFFFF};
            return b;
        }());
    // Magenta becomes 0, which averaged with white 0xFFFFFFFF gives 0x80808080 when 2 texels go
    // down to 1.
    const d3dxtest::Texels scaled = LoadTexels(row, Fmt::A8R8G8B8, 1, dx::Default, dx::Default, 0xFFFF00FF);
    EXPECT_EQ(scaled.values, std::vector<uint32_t>{0x80808080});
}

TEST_F(TextureFileTest, LoadsFromAFileFoundIgnoringCase)
{
    // The process id keeps parallel runs out of each other's directories.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pelora_d3dx_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "Bilder");
    const Bytes bmp = tools::WriteBmp(Bmp(24));
    FILE* f = std::fopen((dir / "Bilder" / "Test.BMP").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bmp.data(), 1, bmp.size(), f);
    std::fclose(f);
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);

    gfx::Texture* t = nullptr;
    dx::ImageInfo info{};
    // A backslash path in other letter case still finds Bilder/Test.BMP.
    EXPECT_EQ(dx::CreateTextureFromFileEx(device_, "bilder\\test.bmp", dx::Default, dx::Default, 1, 0,
                                          Fmt::Unknown, gfx::Pool::Managed, dx::Default, dx::Default, 0,
                                          &info, nullptr, &t),
              gfx::Result::Ok);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(ReadTexels(t).values, kOpaque);
    EXPECT_EQ(info.ImageFileFormat, Iff::Bmp);
    t->Release();

    t = reinterpret_cast<gfx::Texture*>(1);
    EXPECT_EQ(dx::CreateTextureFromFileEx(device_, "bilder\\missing.bmp", dx::Default, dx::Default, 1, 0,
                                          Fmt::Unknown, gfx::Pool::Managed, dx::Default, dx::Default, 0,
                                          nullptr, nullptr, &t),
              gfx::Result::NotFound);
    EXPECT_EQ(t, nullptr);
    // The working directory is restored before the directory is removed.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

TEST_F(TextureFileTest, PassesOnDeviceFailuresAndLeavesNothingBehind)
{
    const Bytes file = tools::WriteBmp(Bmp(24));
    const struct
    {
        const char* call;
        gfx::HResult result;
    } cases[] = {{"CreateTexture", gfx::Result::OutOfVideoMemory}, {"LockRect", gfx::Result::InvalidCall}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        // Each injected result makes the named device call fail; the load must pass that result on
        // and release anything it made.
        gfx::recording::InjectResult(c.call, c.result);
        gfx::Texture* t = reinterpret_cast<gfx::Texture*>(1);
        EXPECT_EQ(Load(file, &t), c.result);
        EXPECT_EQ(t, nullptr);
        EXPECT_EQ(gfx::recording::LiveResources(), 0);
    }
    // The managed pool and one level, whatever the caller asks for mip levels.
    gfx::recording::ClearCalls();
    gfx::Texture* t = nullptr;
    // Asks for 0 mip levels. The first recorded call is still a 4 × 2 creation with one level.
    EXPECT_EQ(dx::CreateTextureFromFileInMemoryEx(
                  device_, file.data(), static_cast<uint32_t>(file.size()), dx::Default, dx::Default, 0, 0,
                  Fmt::Unknown, gfx::Pool::Managed, dx::Default, dx::Default, 0, nullptr, nullptr, &t),
              gfx::Result::Ok);
    ASSERT_FALSE(gfx::recording::Calls().empty());
    EXPECT_EQ(gfx::recording::Calls().front(), "CreateTexture(4,2,1,0,22,1)");
    t->Release();
}

} // namespace
