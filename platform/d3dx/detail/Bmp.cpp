// Windows bitmaps: "BM" files and packed DIBs (the info header first). Uncompressed rows of 1, 4, 8,
// 16, 24 or 32 bits, bottom-up or top-down (negative height); bit fields for 16 and 32 bits; run-
// length encoded 8- and 4-bit rows (bottom-up only). A palette index beyond the palette reads as
// black, as Windows shows it.

#include <cstdint> // Required for: int32_t, INT32_MIN

#include "platform/d3dx/Result.h"       // Required for: Result::InvalidData
#include "platform/d3dx/Texture.h"      // Required for: ImageFileFormat
#include "platform/d3dx/detail/Image.h" // Required for: Image, Le16, Le32, ChannelMask

namespace dx::detail
{

namespace
{
constexpr uint32_t BiRgb = 0;
constexpr uint32_t BiRle8 = 1;
constexpr uint32_t BiRle4 = 2;
constexpr uint32_t BiBitFields = 3;

// Decodes run-length encoded palette indices (8 or 4 bits each) from data[at, end) into the
// bottom-up image. Every run, absolute run and delta must stay inside the image, and the data must
// close with the end-of-bitmap code; anything else refuses the file. Pixels that the codes skip
// keep palette entry 0.
bool DecodeRle(const uint8_t* data, size_t at, size_t end, uint32_t bpp, const uint32_t* palette, uint32_t w,
               uint32_t h, std::vector<uint32_t>& argb)
{
    argb.assign(static_cast<size_t>(w) * h, palette[0]);
    uint32_t x = 0, y = 0; // y counts rows from the bottom
    auto put = [&](uint32_t index) { argb[static_cast<size_t>(h - 1 - y) * w + x++] = palette[index]; };
    while (end - at >= 2)
    {
        const uint32_t count = data[at];
        const uint32_t value = data[at + 1];
        at += 2;
        if (count > 0) // a run of one index (8 bits) or of two alternating indices (4 bits)
        {
            if (y >= h || count > w - x)
                return false;
            for (uint32_t i = 0; i < count; ++i)
                put(bpp == 8 ? value : (i & 1u ? value & 0xFu : value >> 4));
            continue;
        }
        switch (value)
        {
        case 0: // end of line
            x = 0;
            ++y;
            if (y > h)
                return false;
            break;
        case 1: // end of bitmap
            return true;
        case 2: // delta: right and up
        {
            if (end - at < 2)
                return false;
            const uint32_t dx = data[at], dy = data[at + 1];
            at += 2;
            if (dx > w - x || y + dy >= h)
                return false;
            x += dx;
            y += dy;
            break;
        }
        default: // absolute run of `value` indices, padded to a 16-bit boundary
        {
            const size_t bytes = bpp == 8 ? value : (value + 1u) / 2u;
            const size_t padded = (bytes + 1u) & ~size_t{1};
            if (y >= h || value > w - x || end - at < padded)
                return false;
            for (uint32_t i = 0; i < value; ++i)
                put(bpp == 8 ? data[at + i] : (i & 1u ? data[at + i / 2] & 0xFu : data[at + i / 2] >> 4));
            at += padded;
            break;
        }
        }
    }
    return false; // no end-of-bitmap code: the file is cut short
}
} // namespace

gfx::HResult DecodeBmp(const uint8_t* data, size_t size, Image& out)
{
    const bool hasFileHeader = size >= 2 && data[0] == 'B' && data[1] == 'M';
    const size_t infoAt = hasFileHeader ? 14 : 0;
    if (size < infoAt + 4)
        return Result::InvalidData;
    const uint32_t headerSize = Le32(data + infoAt);
    if (headerSize != 12 && headerSize < 40)
        return Result::InvalidData;
    if (headerSize > size - infoAt)
        return Result::InvalidData;
    const uint8_t* h = data + infoAt;

    int64_t width, height;
    uint32_t bpp, compression = BiRgb, colorsUsed = 0;
    if (headerSize == 12)
    {
        width = static_cast<int16_t>(Le16(h + 4));
        height = static_cast<int16_t>(Le16(h + 6));
        bpp = Le16(h + 10);
    }
    else
    {
        width = static_cast<int32_t>(Le32(h + 4));
        height = static_cast<int32_t>(Le32(h + 8));
        bpp = Le16(h + 14);
        compression = Le32(h + 16);
        colorsUsed = Le32(h + 32);
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || !ImageSizeAllowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height)))
        return Result::InvalidData;
    const uint32_t w = static_cast<uint32_t>(width), hgt = static_cast<uint32_t>(height);

    if (compression == BiRgb)
    {
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
            return Result::InvalidData;
    }
    else if (compression == BiBitFields)
    {
        if (bpp != 16 && bpp != 32)
            return Result::InvalidData;
    }
    else if (compression == BiRle8 || compression == BiRle4)
    {
        // Compressed bitmaps are stored bottom-up; a negative height is not defined for them.
        if (bpp != (compression == BiRle8 ? 8u : 4u) || topDown)
            return Result::InvalidData;
    }
    else
        return Result::InvalidData; // embedded JPEG/PNG bitmaps are not handled

    size_t cursor = infoAt + headerSize;

    // Channel masks: in the header from the 52-byte form on, else right after a 40-byte header.
    ChannelMask red, green, blue, alpha;
    if (compression == BiBitFields)
    {
        uint32_t m[4] = {0, 0, 0, 0};
        if (headerSize >= 52)
        {
            m[0] = Le32(h + 40);
            m[1] = Le32(h + 44);
            m[2] = Le32(h + 48);
            if (headerSize >= 56)
                m[3] = Le32(h + 52);
        }
        else
        {
            if (size - cursor < 12)
                return Result::InvalidData;
            m[0] = Le32(data + cursor);
            m[1] = Le32(data + cursor + 4);
            m[2] = Le32(data + cursor + 8);
            cursor += 12;
        }
        if (bpp == 16)
            for (uint32_t& v : m)
                v &= 0xFFFFu;
        if (!ChannelMask::Make(m[0], red) || !ChannelMask::Make(m[1], green) ||
            !ChannelMask::Make(m[2], blue) || !ChannelMask::Make(m[3], alpha))
            return Result::InvalidData;
    }
    else if (bpp == 16) // 5 bits per channel, the top bit unused
    {
        ChannelMask::Make(0x7C00, red);
        ChannelMask::Make(0x03E0, green);
        ChannelMask::Make(0x001F, blue);
    }

    // Palette
    uint32_t palette[256] = {};
    if (bpp <= 8)
    {
        const uint32_t maxEntries = 1u << bpp;
        uint32_t entries = colorsUsed == 0 || colorsUsed > maxEntries ? maxEntries : colorsUsed;
        const uint32_t entrySize = headerSize == 12 ? 3 : 4;
        // A palette cut short by the pixel offset or the file end keeps the entries present.
        size_t paletteEnd = size;
        if (hasFileHeader)
        {
            const uint32_t offBits = Le32(data + 10);
            if (offBits >= cursor && offBits < paletteEnd)
                paletteEnd = offBits;
        }
        const size_t available = paletteEnd > cursor ? (paletteEnd - cursor) / entrySize : 0;
        if (available < entries)
        {
            if (!hasFileHeader)
                return Result::InvalidData;
            entries = static_cast<uint32_t>(available);
        }
        for (uint32_t i = 0; i < entries; ++i)
        {
            const uint8_t* e = data + cursor + i * entrySize;
            palette[i] = Argb(0xFF, e[2], e[1], e[0]);
        }
        cursor += static_cast<size_t>(entries) * entrySize;
        for (uint32_t i = entries; i < maxEntries; ++i)
            palette[i] = 0xFF000000u;
    }

    size_t pixelsAt = cursor;
    if (hasFileHeader)
    {
        const uint32_t offBits = Le32(data + 10);
        if (offBits != 0)
            pixelsAt = offBits;
    }
    const bool rle = compression == BiRle8 || compression == BiRle4;
    const uint64_t stride = ((static_cast<uint64_t>(w) * bpp + 31u) / 32u) * 4u;
    if (pixelsAt > size || (!rle && stride * hgt > size - pixelsAt))
        return Result::InvalidData;

    out.width = w;
    out.height = hgt;
    out.fileFormat = hasFileHeader ? ImageFileFormat::Bmp : ImageFileFormat::Dib;
    const bool hasAlpha = compression == BiBitFields && alpha.bits > 0;
    out.naturalFormat = hasAlpha ? gfx::Format::A8R8G8B8 : gfx::Format::X8R8G8B8;
    if (rle)
    {
        // The codes run to the end of the file; the size field may be 0 and is not trusted.
        if (!DecodeRle(data, pixelsAt, size, bpp, palette, w, hgt, out.argb))
        {
            out.argb.clear();
            return Result::InvalidData;
        }
        return gfx::Result::Ok;
    }
    out.argb.resize(static_cast<size_t>(w) * hgt);

    for (uint32_t y = 0; y < hgt; ++y)
    {
        const uint8_t* row = data + pixelsAt + stride * (topDown ? y : hgt - 1 - y);
        uint32_t* dst = out.argb.data() + static_cast<size_t>(y) * w;
        for (uint32_t x = 0; x < w; ++x)
        {
            switch (bpp)
            {
            case 1:
                dst[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1u];
                break;
            case 4:
                dst[x] = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu];
                break;
            case 8:
                dst[x] = palette[row[x]];
                break;
            case 24:
                dst[x] = Argb(0xFF, row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
                break;
            case 16:
            case 32:
            {
                const uint32_t p = bpp == 16 ? Le16(row + x * 2) : Le32(row + x * 4);
                if (bpp == 32 && compression == BiRgb)
                    dst[x] = p | 0xFF000000u;
                else
                    dst[x] =
                        Argb(hasAlpha ? alpha.Read8(p) : 0xFF, red.Read8(p), green.Read8(p), blue.Read8(p));
                break;
            }
            }
        }
    }
    return gfx::Result::Ok;
}

} // namespace dx::detail
