// The program's icons: PNG files in the working folder, read through libpng's simplified
// interface (which does its own bounds checks).

#include "platform/wnd/detail/Icon.h"

#include "platform/os/File.h" // Required for: os::OpenFile

#include <png.h>   // Required for: png_image, png_image_begin_read_from_memory, ...
#include <cerrno>  // Required for: errno, ENOENT
#include <cstdio>  // Required for: std::fprintf, std::fread
#include <cstring> // Required for: std::memset
#include <utility> // Required for: std::move

namespace wnd::detail
{
namespace
{

// Far more than a window icon needs; a larger image is not taken for one.
constexpr uint32_t kMaxIconSide = 1024;
constexpr long kMaxIconFileBytes = 16L << 20;

// False when the file cannot be read; `missing` says whether it is not there at all.
bool ReadWholeFile(const std::string& name, std::vector<uint8_t>& bytes, bool& missing)
{
    FILE* f = os::OpenFile(name.c_str(), "rb");
    missing = !f && errno == ENOENT;
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && size <= kMaxIconFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok)
    {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    return ok;
}

bool DecodePng(const std::vector<uint8_t>& bytes, IconImage& out)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return false;
    if (image.width == 0 || image.height == 0 || image.width > kMaxIconSide || image.height > kMaxIconSide)
    {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA; // one little-endian 0xAARRGGBB word per pixel
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    {
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.argb = std::move(pixels);
    return true;
}

} // namespace

std::string IconFileName(int id)
{
    return "icon" + std::to_string(id) + ".png";
}

IconImage LoadIcon(int id)
{
    IconImage icon;
    const std::string name = IconFileName(id);
    std::vector<uint8_t> bytes;
    bool missing = false;
    if (!ReadWholeFile(name, bytes, missing))
    {
        std::fprintf(stderr, "wnd: icon %d: \"%s\" %s; the window has no icon\n", id, name.c_str(),
                     missing ? "is missing" : "cannot be read");
        return icon;
    }
    if (!DecodePng(bytes, icon))
    {
        std::fprintf(stderr, "wnd: icon %d: \"%s\" is not a usable PNG image; the window has no icon\n", id,
                     name.c_str());
        icon = IconImage{};
    }
    return icon;
}

} // namespace wnd::detail
