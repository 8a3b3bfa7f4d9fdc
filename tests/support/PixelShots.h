#pragma once
// Keeping what a pixel test read back: when PELORA_GFX_SHOTS names a folder, each read-back goes
// there as "<name>.png", so a failing picture can be looked at.

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"

namespace test_support
{

// `argb` as an RGB PNG of `w` x `h` pixels at `path`; nothing when it cannot be written.
inline void WritePng(const std::string& path, const std::vector<uint32_t>& argb, int w, int h)
{
    if (w <= 0 || h <= 0 || argb.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
        return;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const uint32_t c = argb[static_cast<size_t>(y) * w + x];
            row[x * 3] = (c >> 16) & 0xFF;
            row[x * 3 + 1] = (c >> 8) & 0xFF;
            row[x * 3 + 2] = c & 0xFF;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Writes "<PELORA_GFX_SHOTS>/<name>.png" when the variable is set.
inline void KeepShot(const std::string& name, const std::vector<uint32_t>& argb, int w, int h)
{
    if (const char* dir = std::getenv("PELORA_GFX_SHOTS"))
        WritePng(std::string(dir) + "/" + name + ".png", argb, w, h);
}

// Reads `device`'s back buffer into `pixels` and keeps it as `name`.
inline gfx::HResult ReadShot(gfx::Device* device, const std::string& name, std::vector<uint32_t>& pixels, int& w,
                            int& h)
{
    const gfx::HResult r = gfx::ReadBackBuffer(device, pixels, w, h);
    if (r == gfx::Result::Ok)
        KeepShot(name, pixels, w, h);
    return r;
}

} // namespace test_support
