#pragma once
// Writers for the image formats the texture loader reads (BMP/DIB, TGA, PPM, DDS), so
// that tests and the data generator produce image files in one place. Pixels are 0xAARRGGBB, rows
// from the top; palette images take palette indices instead.

#include <cstdint> // Required for: uint8_t, uint32_t
#include <vector>  // Required for: std::vector

namespace tools
{

using Bytes = std::vector<uint8_t>;

struct BmpImage
{
    uint32_t width = 0, height = 0;
    uint32_t bitsPerPixel = 24;    // 1, 4, 8 (palette), 24, 32
    bool topDown = false;          // rows stored from the top (negative height)
    bool fileHeader = true;        // false: a packed DIB (info header first)
    std::vector<uint32_t> palette; // 0x00RRGGBB entries, for 1, 4 and 8 bits
    std::vector<uint32_t> pixels;  // width × height colours, or palette indices
    // 8 and 4 bits only: run-length encoded rows (BI_RLE8, BI_RLE4), stored bottom-up whatever
    // topDown says, each row closed by an end-of-line code and the last by end-of-bitmap.
    bool rle = false;
};
Bytes WriteBmp(const BmpImage& image);

struct TgaImage
{
    uint32_t width = 0, height = 0;
    uint32_t bitsPerPixel = 24; // 8 (grey, or indices with a palette), 16 (1-5-5-5), 24, 32
    bool rle = false;
    bool topOrigin = false;        // rows stored from the top
    std::vector<uint32_t> palette; // non-empty: colour-mapped, 24-bit map entries
    std::vector<uint32_t> pixels;  // width × height colours (grey: the blue byte), or indices
};
Bytes WriteTga(const TgaImage& image);

// "P6" with one byte per sample, or "P3" text when binary is false.
Bytes WritePpm(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels, bool binary = true);

// An uncompressed DDS in one of A8R8G8B8 (21), X8R8G8B8 (22), R5G6B5 (23), A1R5G5B5 (25),
// A4R4G4B4 (26); the colours are cut to the format's bits.
Bytes WriteDds(uint32_t width, uint32_t height, uint32_t format, const std::vector<uint32_t>& pixels);
// A block-compressed DDS ("DXT1", "DXT3", "DXT5") around ready block bytes.
Bytes WriteDdsBlocks(uint32_t width, uint32_t height, const char fourCc[4], const Bytes& blocks);

} // namespace tools
