/*
 * Encodes test pixels into PNG and JPEG byte streams in memory, using libpng and libjpeg. WritePng
 * uses libpng's simplified interface and calls it twice: once to learn the size, then again to
 * fill a buffer of that size. WritePng16 uses the full write interface instead. Its write callback
 * appends to a vector, and a setjmp point is the error return, so a gAMA chunk is written only
 * when one is asked for. WriteJpeg compresses into a libjpeg memory destination and copies the
 * result into a vector. The PNG writers return an empty vector when libpng reports a failure.
 */
#include "tests/platform/d3dx/CodecWriters.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace d3dxtest
{

std::vector<uint8_t> WritePng(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels,
                              bool withAlpha)
{
    // Splits each 0xAARRGGBB value into bytes in B, G, R order, plus A when alpha is wanted, to
    // match the BGR or BGRA format set below. For example, 0x80FF0000 becomes 00 00 FF 80.
    std::vector<uint8_t> bgra;
    for (uint32_t c : pixels)
    {
        bgra.push_back(static_cast<uint8_t>(c));
        bgra.push_back(static_cast<uint8_t>(c >> 8));
        bgra.push_back(static_cast<uint8_t>(c >> 16));
        if (withAlpha)
            bgra.push_back(static_cast<uint8_t>(c >> 24));
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = withAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    png_alloc_size_t size = 0;
    // With a null buffer, the simplified interface only stores the number of bytes the encoded
    // image needs in `size`.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, bgra.data(), 0, nullptr))
        return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, bgra.data(), 0, nullptr))
        return {};
    // The second call stores the size it actually wrote, so the vector is trimmed to that size.
    out.resize(size);
    return out;
}

namespace
{
// libpng's write callback: each piece of encoded output is appended to the vector registered as
// the I/O pointer in WritePng16.
void AppendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Output goes straight into the vector and nothing is held back, so a flush has nothing to do.
void FlushNothing(png_structp) {}
} // namespace

std::vector<uint8_t> WritePng16(uint32_t width, uint32_t height, const std::vector<uint16_t>& samples,
                                bool withAlpha, uint32_t gamma)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    const uint32_t channels = withAlpha ? 4 : 3;
    // Two bytes per sample. For example, 4 × 2 RGB needs 4 * 2 * 3 * 2 = 48 bytes.
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * channels * 2);
    // Copies no more samples than the image holds. Missing samples stay zero, and extra ones are
    // dropped.
    for (size_t i = 0; i < samples.size() && 2 * i + 1 < rows.size(); ++i)
    {
        rows[2 * i] = static_cast<uint8_t>(samples[i] >> 8); // big-endian samples
        rows[2 * i + 1] = static_cast<uint8_t>(samples[i]);
    }
    // libpng jumps back here on any error during writing; both structs are destroyed and an empty
    // vector is returned.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendToVector, FlushNothing);
    png_set_IHDR(png, info, width, height, 16, withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Zero means no gAMA chunk. For example, 45455 is about 1/2.2 scaled by 100000.
    if (gamma)
        png_set_gAMA_fixed(png, info, static_cast<png_fixed_point>(gamma));
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, rows.data() + static_cast<size_t>(y) * width * channels * 2);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> WriteJpeg(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    // A sampling factor of 1 on every component gives 4:4:4, with no chroma subsampling, so flat
    // colours survive closely.
    for (int i = 0; i < info.num_components; ++i)
        info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(width * 3);
    while (info.next_scanline < height)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            // next_scanline is the row libjpeg expects next; it goes up by one with each
            // jpeg_write_scanlines call, which ends the loop.
            const uint32_t c = pixels[info.next_scanline * width + x];
            // Pixels are 0xAARRGGBB, so red comes from bits 16-23. The alpha byte is dropped
            // because JPEG has three components here.
            row[x * 3] = static_cast<uint8_t>(c >> 16);
            row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(c);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocated the output with malloc, so it is copied into the vector and then
    // released with free.
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

} // namespace d3dxtest
