// Image file writers; see ImageWriters.h.

#include "tools/ImageWriters.h"

#include <cstdio>  // Required for: snprintf
#include <cstring> // Required for: memcpy
#include <string>  // Required for: std::string

namespace tools
{

namespace
{

// Writes the low 16 bits of v least-significant byte first, so 0x1234 becomes 34 12; higher bits
// are dropped by the casts.
void Put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first through Put16, giving four little-endian bytes: 0x11223344 becomes 44 33 22 11.
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFFu);
    Put16(b, v >> 16);
}

// Emits blue, green, red from a 0x..RRGGBB value and drops the top byte; the BMP palette adds its
// own fourth byte, while the TGA colour map uses these three bytes as its 24-bit entries.
void PutBgr(Bytes& b, uint32_t c)
{
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
    b.push_back(static_cast<uint8_t>(c >> 16));
}

// One row of palette indices as run-length codes: a run of equal indices as one encoded run, a
// stretch of three or more that do not repeat as an absolute run, padded to 16 bits.
void PutRleRow(Bytes& b, const uint32_t* row, uint32_t width, uint32_t bpp)
{
    // At 4 bits only the low nibble of each index counts, both for comparing pixels and for
    // writing them.
    const uint32_t mask = bpp == 8 ? 0xFFu : 0xFu;
    uint32_t x = 0;
    while (x < width)
    {
        uint32_t run = 1;
        // The count is a single byte, so a run stops at 255 and a longer stretch continues as
        // another run.
        while (x + run < width && run < 255 && (row[x + run] & mask) == (row[x] & mask))
            ++run;
        if (run >= 2)
        {
            const uint32_t v = row[x] & mask;
            b.push_back(static_cast<uint8_t>(run));
            // At 4 bits the decoder alternates the two nibbles of this byte, so the index goes
            // into both to keep the run one colour.
            b.push_back(static_cast<uint8_t>(bpp == 8 ? v : (v << 4) | v));
            x += run;
            continue;
        }
        // Stretch until two equal neighbours start (they become a run).
        uint32_t literal = 1;
        // A stretch ends just before a pair of equal indices, so that pair can begin an encoded
        // run on the next pass.
        while (x + literal < width && literal < 255 &&
               !(x + literal + 1 < width && (row[x + literal] & mask) == (row[x + literal + 1] & mask)))
            ++literal;
        // An absolute run needs a count of at least 3, because the codes 0,0, 0,1 and 0,2 are
        // escapes (end of line, end of bitmap, delta); one or two lone pixels become runs of
        // length 1 instead.
        if (literal < 3)
        {
            for (uint32_t i = 0; i < literal; ++i)
            {
                const uint32_t v = row[x + i] & mask;
                b.push_back(1);
                b.push_back(static_cast<uint8_t>(bpp == 8 ? v : v << 4));
            }
            x += literal;
            continue;
        }
        b.push_back(0);
        b.push_back(static_cast<uint8_t>(literal));
        const size_t start = b.size();
        for (uint32_t i = 0; i < literal; ++i)
        {
            const uint32_t v = row[x + i] & mask;
            // At 4 bits two indices share a byte, the even one in the high nibble, and an odd
            // final index leaves the low nibble 0.
            if (bpp == 8)
                b.push_back(static_cast<uint8_t>(v));
            else if (i % 2 == 0)
                b.push_back(static_cast<uint8_t>(v << 4));
            else
                b.back() = static_cast<uint8_t>(b.back() | v);
        }
        // Absolute data must end on a 16-bit boundary: 3 indices at 8 bits take 3 bytes and get a
        // pad byte, while 3 at 4 bits take 2 bytes and need none.
        if ((b.size() - start) % 2)
            b.push_back(0);
        x += literal;
    }
}

} // namespace

Bytes WriteBmp(const BmpImage& im)
{
    if (im.rle && (im.bitsPerPixel == 8 || im.bitsPerPixel == 4))
    {
        Bytes codes;
        for (uint32_t row = 0; row < im.height; ++row)
        {
            // Encoded rows go bottom-up, so the first row of codes is the image's last row;
            // topDown is not consulted here.
            PutRleRow(codes, im.pixels.data() + static_cast<size_t>(im.height - 1 - row) * im.width, im.width,
                      im.bitsPerPixel);
            codes.push_back(0);
            codes.push_back(row + 1 < im.height ? 0 : 1); // end of line, or of the bitmap
        }
        // With no rows the loop emits nothing, so the end-of-bitmap code is added alone.
        if (im.height == 0)
        {
            codes.push_back(0);
            codes.push_back(1);
        }
        const uint32_t paletteBytes = static_cast<uint32_t>(im.palette.size()) * 4;
        // 14-byte file header, 40-byte info header and 4 bytes per palette entry; 256 entries with
        // a file header give 1078, the offset of the codes.
        const uint32_t headerBytes = (im.fileHeader ? 14 : 0) + 40 + paletteBytes;
        Bytes b;
        if (im.fileHeader)
        {
            b.push_back('B');
            b.push_back('M');
            // File size, a reserved 32-bit word, then the offset to the pixel data.
            Put32(b, headerBytes + static_cast<uint32_t>(codes.size()));
            Put32(b, 0);
            Put32(b, headerBytes);
        }
        Put32(b, 40);
        Put32(b, im.width);
        Put32(b, im.height);
        Put16(b, 1);
        Put16(b, im.bitsPerPixel);
        Put32(b, im.bitsPerPixel == 8 ? 1 : 2); // BI_RLE8, BI_RLE4
        // The image size field is the byte count of the codes.
        Put32(b, static_cast<uint32_t>(codes.size()));
        // 2835 pixels per metre is about 72 dots per inch, horizontally and vertically.
        Put32(b, 2835);
        Put32(b, 2835);
        Put32(b, static_cast<uint32_t>(im.palette.size()));
        Put32(b, 0);
        for (uint32_t c : im.palette)
        {
            PutBgr(b, c);
            b.push_back(0);
        }
        b.insert(b.end(), codes.begin(), codes.end());
        return b;
    }

    const uint32_t bpp = im.bitsPerPixel;
    // Rows are padded to a multiple of 4 bytes: width 5 at 24 bits needs 15 bytes, and (120 + 31)
    // / 32 * 4 gives 16.
    const uint32_t stride = (im.width * bpp + 31) / 32 * 4;
    const uint32_t paletteBytes = bpp <= 8 ? static_cast<uint32_t>(im.palette.size()) * 4 : 0;
    const uint32_t headerBytes = (im.fileHeader ? 14 : 0) + 40 + paletteBytes;
    Bytes b;
    if (im.fileHeader)
    {
        b.push_back('B');
        b.push_back('M');
        Put32(b, headerBytes + stride * im.height);
        Put32(b, 0);
        Put32(b, headerBytes);
    }
    Put32(b, 40);
    Put32(b, im.width);
    // A top-down bitmap stores the height negated, written as its two's-complement bits.
    Put32(b, im.topDown ? static_cast<uint32_t>(-static_cast<int32_t>(im.height)) : im.height);
    Put16(b, 1);
    Put16(b, bpp);
    Put32(b, 0); // uncompressed
    Put32(b, stride * im.height);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, bpp <= 8 ? static_cast<uint32_t>(im.palette.size()) : 0);
    Put32(b, 0);
    if (bpp <= 8)
        for (uint32_t c : im.palette)
        {
            PutBgr(b, c);
            b.push_back(0);
        }
    for (uint32_t row = 0; row < im.height; ++row)
    {
        // Bottom-up files start with the image's last row.
        const uint32_t y = im.topDown ? row : im.height - 1 - row;
        Bytes line(stride, 0);
        for (uint32_t x = 0; x < im.width; ++x)
        {
            const uint32_t p = im.pixels[y * im.width + x];
            switch (bpp)
            {
            case 1:
                // At 1 bit the leftmost pixel of each byte takes the high bit.
                line[x / 8] |= static_cast<uint8_t>((p & 1u) << (7 - x % 8));
                break;
            case 4:
                // At 4 bits an even x fills the high nibble and an odd x the low one.
                line[x / 2] |= static_cast<uint8_t>((p & 15u) << (x % 2 ? 0 : 4));
                break;
            case 8:
                line[x] = static_cast<uint8_t>(p);
                break;
            case 24:
                std::memcpy(&line[x * 3], &p, 3); // little-endian: B, G, R
                break;
            default:
                // 32 bits: the four bytes of 0xAARRGGBB in little-endian order, B, G, R, A.
                std::memcpy(&line[x * 4], &p, 4);
                break;
            }
        }
        b.insert(b.end(), line.begin(), line.end());
    }
    return b;
}

Bytes WriteTga(const TgaImage& im)
{
    const bool mapped = !im.palette.empty();
    const bool grey = im.bitsPerPixel == 8 && !mapped;
    Bytes b;
    b.push_back(0); // no id
    b.push_back(mapped ? 1 : 0);
    // TGA image types are 1 colour-mapped, 2 true colour and 3 grey; adding 8 selects the
    // run-length form (9, 10, 11).
    const uint8_t type = mapped ? 1 : grey ? 3 : 2;
    b.push_back(static_cast<uint8_t>(type + (im.rle ? 8 : 0)));
    // Colour map specification: first entry 0, entry count, then 24 bits per entry.
    Put16(b, 0);
    Put16(b, mapped ? static_cast<uint32_t>(im.palette.size()) : 0);
    b.push_back(mapped ? 24 : 0);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, im.width);
    Put16(b, im.height);
    b.push_back(static_cast<uint8_t>(im.bitsPerPixel));
    // The low four bits of the descriptor count alpha bits; bit 0x20 marks rows stored from the
    // top.
    const uint8_t alphaBits = im.bitsPerPixel == 32 ? 8 : im.bitsPerPixel == 16 ? 1 : 0;
    b.push_back(static_cast<uint8_t>(alphaBits | (im.topOrigin ? 0x20 : 0)));
    for (uint32_t c : im.palette)
        PutBgr(b, c);

    auto pixel = [&](uint32_t c)
    {
        Bytes p;
        switch (im.bitsPerPixel)
        {
        case 8:
            p.push_back(static_cast<uint8_t>(c));
            break;
        case 16:
        {
            // 16 bits keep the top 5 bits of each channel and set the alpha bit when alpha is 128
            // or more: 0xFFFF8000 gives 0x8000 | 31 << 10 | 16 << 5 = 0xFE00.
            const uint32_t v = ((c >> 24) >= 128 ? 0x8000u : 0u) | (((c >> 19) & 31u) << 10) |
                               (((c >> 11) & 31u) << 5) | ((c >> 3) & 31u);
            Put16(p, v);
            break;
        }
        case 24:
            PutBgr(p, c);
            break;
        default:
            Put32(p, c);
            break;
        }
        return p;
    };

    // The pixels are flattened into file order first, so the packet loop below can cross row ends.
    std::vector<uint32_t> order; // in file row order
    for (uint32_t row = 0; row < im.height; ++row)
    {
        const uint32_t y = im.topOrigin ? row : im.height - 1 - row;
        for (uint32_t x = 0; x < im.width; ++x)
            order.push_back(im.pixels[y * im.width + x]);
    }
    if (!im.rle)
    {
        for (uint32_t c : order)
        {
            const Bytes p = pixel(c);
            b.insert(b.end(), p.begin(), p.end());
        }
        return b;
    }
    // Runs of equal pixels become run packets; the rest raw packets. Packets may cross rows.
    size_t i = 0;
    while (i < order.size())
    {
        size_t run = 1;
        // A packet header holds count − 1 in 7 bits, so a packet covers at most 128 pixels.
        while (i + run < order.size() && run < 128 && order[i + run] == order[i])
            ++run;
        if (run >= 2)
        {
            // Run packet: the high bit plus count − 1, so a run of 5 writes 0x84, followed by the
            // one pixel value.
            b.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            const Bytes p = pixel(order[i]);
            b.insert(b.end(), p.begin(), p.end());
            i += run;
            continue;
        }
        size_t raw = 1;
        // A raw packet stops before a pair of equal pixels; unlike BMP absolute runs, a single
        // lone pixel is written as a raw packet of one.
        while (i + raw < order.size() && raw < 128 &&
               !(i + raw + 1 < order.size() && order[i + raw] == order[i + raw + 1]))
            ++raw;
        b.push_back(static_cast<uint8_t>(raw - 1));
        for (size_t k = 0; k < raw; ++k)
        {
            const Bytes p = pixel(order[i + k]);
            b.insert(b.end(), p.begin(), p.end());
        }
        i += raw;
    }
    return b;
}

Bytes WritePpm(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels, bool binary)
{
    char header[64];
    // The header holds the magic, a comment line, the size and the maximum sample value 255; even
    // two 10-digit sizes fit the 64-byte buffer.
    std::snprintf(header, sizeof(header), "%s\n# pelora\n%u %u\n255\n", binary ? "P6" : "P3", width, height);
    Bytes b(header, header + std::strlen(header));
    for (uint32_t c : pixels)
    {
        // Alpha is dropped; only red, green and blue are written.
        const uint8_t rgb[3] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                static_cast<uint8_t>(c)};
        if (binary)
            b.insert(b.end(), rgb, rgb + 3);
        else
        {
            // Text form puts one pixel per line as three decimal samples.
            const std::string s =
                std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]) + "\n";
            b.insert(b.end(), s.begin(), s.end());
        }
    }
    return b;
}

namespace
{

struct DdsPixelFormat
{
    // Fields in the order of the DDS pixel format: flags, FourCC code, bit count and the red,
    // green, blue and alpha masks.
    uint32_t flags, fourCc, bits, r, g, b, a;
};

Bytes DdsHeader(uint32_t width, uint32_t height, const DdsPixelFormat& pf, uint32_t pitchOrLinear)
{
    // Magic "DDS " and then the header size 124.
    Bytes b{'D', 'D', 'S', ' '};
    Put32(b, 124);
    // FourCC formats add the linear-size flag 0x80000, uncompressed ones the pitch flag 0x8,
    // matching what pitchOrLinear holds.
    Put32(b, 0x1007 | (pf.fourCc ? 0x80000u : 0x8u)); // caps, height, width, pixel format, pitch/linear size
    Put32(b, height);
    Put32(b, width);
    Put32(b, pitchOrLinear);
    Put32(b, 0); // depth
    Put32(b, 1); // mip levels
    // Eleven reserved 32-bit words.
    for (int i = 0; i < 11; ++i)
        Put32(b, 0);
    // Size of the pixel format structure, followed by its fields.
    Put32(b, 32);
    Put32(b, pf.flags);
    Put32(b, pf.fourCc);
    Put32(b, pf.bits);
    Put32(b, pf.r);
    Put32(b, pf.g);
    Put32(b, pf.b);
    Put32(b, pf.a);
    // After the texture caps bit come three further caps words and a reserved word, all zero.
    Put32(b, 0x1000); // texture
    for (int i = 0; i < 4; ++i)
        Put32(b, 0);
    return b;
}

// Keeps the top bits of an 8-bit channel: 0xFF cut to 5 bits is 31 and 0x80 is 16.
uint32_t Cut(uint32_t c8, uint32_t bits)
{
    return c8 >> (8 - bits);
}

} // namespace

Bytes WriteDds(uint32_t width, uint32_t height, uint32_t format, const std::vector<uint32_t>& pixels)
{
    // The default is format 22, RGB flag 0x40 with no alpha mask; 0x41 adds the alpha-pixels flag
    // for the formats with alpha.
    DdsPixelFormat pf{0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
    switch (format)
    {
    case 21:
        pf = {0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
        break;
    case 23:
        pf = {0x40, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
        break;
    case 25:
        pf = {0x41, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000};
        break;
    case 26:
        pf = {0x41, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
        break;
    default:
        break;
    }
    // The pitch is width × bits / 8, so width 10 at 16 bits gives 20.
    Bytes b = DdsHeader(width, height, pf, width * pf.bits / 8);
    for (uint32_t c : pixels)
    {
        const uint32_t a = c >> 24, r = (c >> 16) & 0xFFu, g = (c >> 8) & 0xFFu, bl = c & 0xFFu;
        switch (format)
        {
        case 23:
            Put16(b, (Cut(r, 5) << 11) | (Cut(g, 6) << 5) | Cut(bl, 5));
            break;
        case 25:
            Put16(b, (a >= 128 ? 0x8000u : 0u) | (Cut(r, 5) << 10) | (Cut(g, 5) << 5) | Cut(bl, 5));
            break;
        case 26:
            Put16(b, (Cut(a, 4) << 12) | (Cut(r, 4) << 8) | (Cut(g, 4) << 4) | Cut(bl, 4));
            break;
        default:
            // Formats 21, 22 and any unknown code write all four bytes, alpha included.
            Put32(b, c);
            break;
        }
    }
    return b;
}

Bytes WriteDdsBlocks(uint32_t width, uint32_t height, const char fourCc[4], const Bytes& blocks)
{
    uint32_t code;
    // On a little-endian machine Put32 returns these bytes in their given order, so "DXT1" appears
    // in the file as those four characters.
    std::memcpy(&code, fourCc, 4);
    // Flag 0x4 marks a FourCC format; the linear size is the byte count of the blocks.
    Bytes b = DdsHeader(width, height, DdsPixelFormat{0x4, code, 0, 0, 0, 0, 0},
                        static_cast<uint32_t>(blocks.size()));
    b.insert(b.end(), blocks.begin(), blocks.end());
    return b;
}

} // namespace tools
