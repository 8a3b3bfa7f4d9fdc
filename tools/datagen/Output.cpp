// Where the generated files go, and PNG encoding for the icon and the previews.

#include "tools/datagen/DataSet.h"

#include <cstdio>     // Required for: fprintf, fopen
#include <filesystem> // Required for: std::filesystem::create_directories

#include <png.h>

#include "tools/AudioFixtures.h" // Required for: tools::WriteBytes
#include "tools/datagen/Canvas.h"

namespace datagen
{

Output::Output(std::string root_, std::string previewRoot_)
    : root(std::move(root_)), previewRoot(std::move(previewRoot_))
{
}

// Turns a game path such as "data\\level.vlv" into root/data/level.vlv and creates its parent
// folders first; a folder that cannot be made is not reported here but surfaces as a failed write.
std::string Output::DiskPath(const std::string& gamePath)
{
    std::string relative = gamePath;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    std::filesystem::path p = std::filesystem::path(root) / relative;
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    return p.string();
}

// An empty byte vector counts as a failure too, so an encoder that returns nothing on error is
// reported. Only paths that were actually written are recorded, and that list is what the texture
// library is later built from.
bool Output::Write(const std::string& gamePath, const std::vector<uint8_t>& bytes)
{
    const std::string path = DiskPath(gamePath);
    if (bytes.empty() || !tools::WriteBytes(path, bytes))
    {
        Fail("cannot write " + path);
        return false;
    }
    written.push_back(gamePath);
    return true;
}

// Marks the run as failed without stopping it, so later files are still generated and every
// problem gets printed.
void Output::Fail(const std::string& what)
{
    std::fprintf(stderr, "pelora_datagen: %s\n", what.c_str());
    failed = true;
}

// Does nothing unless a preview folder was given. Previews bypass Write, so they never join the
// written list and never set the failed flag.
void Output::Preview(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels)
{
    if (previewRoot.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(previewRoot, ec);
    tools::WriteBytes((std::filesystem::path(previewRoot) / (name + ".png")).string(),
                      EncodePng(width, height, pixels));
}

void Output::PreviewBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    if (previewRoot.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(previewRoot, ec);
    tools::WriteBytes((std::filesystem::path(previewRoot) / name).string(), bytes);
}

void Output::Preview(const std::string& name, const Canvas& canvas)
{
    Preview(name, canvas.Width(), canvas.Height(), canvas.ToPixels());
}

namespace
{
// libpng's write callback: it appends each chunk to the vector registered with png_set_write_fn.
void AppendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// The output is in memory, so there is nothing to flush.
void FlushPng(png_structp) {}
} // namespace

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint32_t>& pixels)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return out;
    png_infop info = png_create_info_struct(png);
    // libpng longjmps back here on any later error; the struct is freed and an empty vector is
    // returned.
    if (!info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendPng, FlushPng);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One RGBA row buffer is reused for every row; pixels must hold width * height entries.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // Pixels are packed as 0xAARRGGBB, so 0x80FF0000 becomes the bytes FF 00 00 80.
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            row[x * 4 + 0] = static_cast<uint8_t>(p >> 16);
            row[x * 4 + 1] = static_cast<uint8_t>(p >> 8);
            row[x * 4 + 2] = static_cast<uint8_t>(p);
            row[x * 4 + 3] = static_cast<uint8_t>(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace datagen
