// JPEG through libjpeg. Its errors jump back here (setjmp/longjmp; no object with a destructor lives
// in the frames the jump leaves), and its warnings about corrupt or missing data refuse the file
// instead of decoding grey blocks.

#include <csetjmp> // Required for: setjmp, longjmp, jmp_buf
#include <cstdio>  // Required for: FILE (jpeglib.h needs it declared)

#include <jpeglib.h> // Required for: jpeg_decompress_struct, jpeg_read_scanlines

#include "platform/d3dx/Result.h"       // Required for: Result::InvalidData
#include "platform/d3dx/Texture.h"      // Required for: ImageFileFormat
#include "platform/d3dx/detail/Image.h" // Required for: Image

namespace dx::detail
{

namespace
{

struct ErrorManager
{
    jpeg_error_mgr base; // first, so the library's pointer is ours
    std::jmp_buf jump;
    int warnings;
};

[[noreturn]] void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr info, int level)
{
    if (level < 0) // a warning: damaged or truncated data
        ++reinterpret_cast<ErrorManager*>(info->err)->warnings;
}

void Silent(j_common_ptr) {}

// Decodes into `pixels` (B, G, R, A bytes in each, rows from the top); false for any error or warning.
bool Decode(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, uint32_t& width,
            uint32_t& height)
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = OnMessage;
    errors.base.output_message = Silent;
    errors.warnings = 0;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !ImageSizeAllowed(info.image_width, info.image_height))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    if (info.output_components != 4 || errors.warnings > 0)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    width = info.output_width;
    height = info.output_height;
    pixels.resize(static_cast<size_t>(width) * height);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row =
            reinterpret_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(info.output_scanline) * width);
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break;
    }
    const bool complete = info.output_scanline == info.output_height;
    if (complete)
        jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return complete && errors.warnings == 0;
}

} // namespace

gfx::HResult DecodeJpeg(const uint8_t* data, size_t size, Image& out)
{
    uint32_t width = 0, height = 0;
    // Decoded straight into the picture, then turned into 0xAARRGGBB in place.
    if (!Decode(data, size, out.argb, width, height))
    {
        std::vector<uint32_t>().swap(out.argb);
        return Result::InvalidData;
    }
    out.width = width;
    out.height = height;
    out.fileFormat = ImageFileFormat::Jpg;
    out.naturalFormat = gfx::Format::X8R8G8B8;
    const size_t count = static_cast<size_t>(width) * height;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(out.argb.data());
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* p = bytes + i * 4;
        out.argb[i] = Argb(0xFF, p[2], p[1], p[0]);
    }
    return gfx::Result::Ok;
}

} // namespace dx::detail
