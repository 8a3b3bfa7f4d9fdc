// Truevision TGA: true-colour (15/16, 24, 32 bits), grey (8 bits) and colour-mapped (8-bit indices,
// map entries of 15/16, 24 or 32 bits) images, uncompressed or run-length encoded, from either
// origin. A colour-map index beyond the map reads as black.

#include <utility> // Required for: std::move

#include "platform/d3dx/Result.h"       // Required for: Result::InvalidData
#include "platform/d3dx/Texture.h"      // Required for: ImageFileFormat
#include "platform/d3dx/detail/Image.h" // Required for: Image, Le16

namespace dx::detail
{

namespace
{

constexpr size_t HeaderSize = 18;

struct TgaHeader
{
    uint32_t idLength, mapType, imageType, mapFirst, mapLength, mapEntryBits;
    uint32_t width, height, bpp, descriptor;
};

TgaHeader ReadHeader(const uint8_t* d)
{
    return TgaHeader{d[0], d[1],         d[2],         Le16(d + 3), Le16(d + 5),
                     d[7], Le16(d + 12), Le16(d + 14), d[16],       d[17]};
}

bool ValidHeader(const TgaHeader& h)
{
    if (h.width == 0 || h.height == 0 || h.mapType > 1)
        return false;
    switch (h.imageType)
    {
    case 1:
    case 9:
        return h.mapType == 1 && h.bpp == 8 && h.mapLength > 0 &&
               (h.mapEntryBits == 15 || h.mapEntryBits == 16 || h.mapEntryBits == 24 || h.mapEntryBits == 32);
    case 2:
    case 10:
        return h.bpp == 15 || h.bpp == 16 || h.bpp == 24 || h.bpp == 32;
    case 3:
    case 11:
        return h.bpp == 8;
    default:
        return false;
    }
}

// One stored colour of `bits` bits as 0xAARRGGBB; alphaBits says whether the file's alpha counts.
uint32_t ReadColour(const uint8_t* p, uint32_t bits, bool withAlpha)
{
    switch (bits)
    {
    case 15:
    case 16:
    {
        const uint32_t v = Le16(p);
        const uint32_t a = withAlpha && bits == 16 ? ((v & 0x8000u) ? 0xFFu : 0u) : 0xFFu;
        return Argb(a, ScaleTo8((v >> 10) & 31u, 5), ScaleTo8((v >> 5) & 31u, 5), ScaleTo8(v & 31u, 5));
    }
    case 24:
        return Argb(0xFF, p[2], p[1], p[0]);
    default:
        return Argb(withAlpha ? p[3] : 0xFFu, p[2], p[1], p[0]);
    }
}

} // namespace

bool LooksLikeTga(const uint8_t* data, size_t size)
{
    return size >= HeaderSize && ValidHeader(ReadHeader(data));
}

gfx::HResult DecodeTga(const uint8_t* data, size_t size, Image& out)
{
    if (size < HeaderSize)
        return Result::InvalidData;
    const TgaHeader h = ReadHeader(data);
    if (!ValidHeader(h) || !ImageSizeAllowed(h.width, h.height))
        return Result::InvalidData;

    const uint32_t attributeBits = h.descriptor & 0x0Fu;
    const bool rle = h.imageType >= 9;
    const bool mapped = h.imageType == 1 || h.imageType == 9;
    const bool grey = h.imageType == 3 || h.imageType == 11;

    size_t cursor = HeaderSize + h.idLength;
    // A colour map may be present even for images that do not use it; it is skipped then.
    const uint32_t mapEntryBytes = (h.mapEntryBits + 7u) / 8u;
    const size_t mapBytes = h.mapType == 1 ? static_cast<size_t>(h.mapLength) * mapEntryBytes : 0;
    if (cursor > size || mapBytes > size - cursor)
        return Result::InvalidData;

    bool hasAlpha = false;
    std::vector<uint32_t> map;
    if (mapped)
    {
        hasAlpha = (h.mapEntryBits == 32 || h.mapEntryBits == 16) && attributeBits > 0;
        map.resize(h.mapLength);
        for (uint32_t i = 0; i < h.mapLength; ++i)
            map[i] =
                ReadColour(data + cursor + static_cast<size_t>(i) * mapEntryBytes, h.mapEntryBits, hasAlpha);
    }
    else if (!grey)
        hasAlpha = (h.bpp == 32 || h.bpp == 16) && attributeBits > 0;
    cursor += mapBytes;

    const uint32_t pixelBytes = (h.bpp + 7u) / 8u;
    auto decode = [&](const uint8_t* p) -> uint32_t
    {
        if (mapped)
        {
            const uint32_t index = p[0];
            return index >= h.mapFirst && index - h.mapFirst < map.size() ? map[index - h.mapFirst]
                                                                          : 0xFF000000u;
        }
        if (grey)
            return Argb(0xFF, p[0], p[0], p[0]);
        return ReadColour(p, h.bpp, hasAlpha);
    };

    const size_t count = static_cast<size_t>(h.width) * h.height;
    // Each run-length packet covers at most 128 pixels: refuse a file too short for the image
    // before taking memory for it.
    const size_t leastBytes = rle ? (count + 127u) / 128u * (1u + pixelBytes) : count * pixelBytes;
    if (leastBytes > size - cursor)
        return Result::InvalidData;
    // Each pixel goes straight to its place from the top-left as the file's order reaches it.
    const bool topOrigin = (h.descriptor & 0x20u) != 0;
    const bool rightOrigin = (h.descriptor & 0x10u) != 0;
    std::vector<uint32_t> pixels(count);
    uint32_t fileRow = 0, fileColumn = 0;
    auto place = [&](uint32_t c)
    {
        const size_t y = topOrigin ? fileRow : h.height - 1 - fileRow;
        const size_t x = rightOrigin ? h.width - 1 - fileColumn : fileColumn;
        pixels[y * h.width + x] = c;
        if (++fileColumn == h.width)
        {
            fileColumn = 0;
            ++fileRow;
        }
    };
    if (!rle)
    {
        for (size_t i = 0; i < count; ++i)
            place(decode(data + cursor + i * pixelBytes));
    }
    else
    {
        size_t done = 0;
        while (done < count)
        {
            if (cursor >= size)
                return Result::InvalidData;
            const uint32_t packet = data[cursor++];
            const size_t n = (packet & 0x7Fu) + 1u;
            const size_t take = n < count - done ? n : count - done; // a packet may not overrun the image
            if (packet & 0x80u)
            {
                if (pixelBytes > size - cursor)
                    return Result::InvalidData;
                const uint32_t c = decode(data + cursor);
                cursor += pixelBytes;
                for (size_t i = 0; i < take; ++i)
                    place(c);
            }
            else
            {
                if (n * pixelBytes > size - cursor)
                    return Result::InvalidData;
                for (size_t i = 0; i < take; ++i)
                    place(decode(data + cursor + i * pixelBytes));
                cursor += n * pixelBytes;
            }
            done += take;
        }
    }

    out.width = h.width;
    out.height = h.height;
    out.fileFormat = ImageFileFormat::Tga;
    out.naturalFormat = hasAlpha ? gfx::Format::A8R8G8B8 : gfx::Format::X8R8G8B8;
    out.argb = std::move(pixels);
    return gfx::Result::Ok;
}

} // namespace dx::detail
