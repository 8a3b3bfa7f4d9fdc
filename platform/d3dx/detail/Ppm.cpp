// Portable pixmaps: binary "P6" and text "P3", maximum sample value 1..65535 (two bytes per binary
// sample above 255), comments from '#' to the end of a header line.

#include "platform/d3dx/Result.h"       // Required for: Result::InvalidData
#include "platform/d3dx/Texture.h"      // Required for: ImageFileFormat
#include "platform/d3dx/detail/Image.h" // Required for: Image

namespace dx::detail
{

namespace
{

bool IsSpace(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips white space and comments, then reads a decimal number of at most 9 digits.
bool ReadNumber(const uint8_t* data, size_t size, size_t& cursor, uint32_t& value)
{
    while (cursor < size)
    {
        if (IsSpace(data[cursor]))
            ++cursor;
        else if (data[cursor] == '#')
            while (cursor < size && data[cursor] != '\n' && data[cursor] != '\r')
                ++cursor;
        else
            break;
    }
    uint32_t v = 0;
    int digits = 0;
    while (cursor < size && data[cursor] >= '0' && data[cursor] <= '9')
    {
        if (++digits > 9)
            return false;
        v = v * 10u + (data[cursor++] - '0');
    }
    if (digits == 0)
        return false;
    value = v;
    return true;
}

} // namespace

gfx::HResult DecodePpm(const uint8_t* data, size_t size, Image& out)
{
    if (size < 3 || data[0] != 'P' || (data[1] != '3' && data[1] != '6'))
        return Result::InvalidData;
    const bool binary = data[1] == '6';
    size_t cursor = 2;
    uint32_t width, height, maxValue;
    if (!ReadNumber(data, size, cursor, width) || !ReadNumber(data, size, cursor, height) ||
        !ReadNumber(data, size, cursor, maxValue))
        return Result::InvalidData;
    if (!ImageSizeAllowed(width, height) || maxValue == 0 || maxValue > 65535)
        return Result::InvalidData;
    const size_t count = static_cast<size_t>(width) * height;

    auto scale = [maxValue](uint32_t v) { return (v * 255u + maxValue / 2u) / maxValue; };
    out.width = width;
    out.height = height;
    out.fileFormat = ImageFileFormat::Ppm;
    out.naturalFormat = gfx::Format::X8R8G8B8;

    if (binary)
    {
        // Exactly one white-space byte separates the header from the samples.
        if (cursor >= size || !IsSpace(data[cursor]))
            return Result::InvalidData;
        ++cursor;
        const size_t sampleBytes = maxValue > 255 ? 2 : 1;
        if (count * 3 * sampleBytes > size - cursor)
            return Result::InvalidData;
        out.argb.resize(count);
        const uint8_t* p = data + cursor;
        for (size_t i = 0; i < count; ++i)
        {
            uint32_t c[3];
            for (uint32_t& s : c)
            {
                s = sampleBytes == 2 ? (static_cast<uint32_t>(p[0]) << 8) | p[1] : p[0];
                p += sampleBytes;
                if (s > maxValue)
                    return Result::InvalidData;
                s = scale(s);
            }
            out.argb[i] = Argb(0xFF, c[0], c[1], c[2]);
        }
        return gfx::Result::Ok;
    }

    // Every text sample takes at least two bytes (a digit and a separator), but the last.
    if (count * 6 - 1 > size - cursor)
        return Result::InvalidData;
    out.argb.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t c[3];
        for (uint32_t& s : c)
        {
            if (!ReadNumber(data, size, cursor, s) || s > maxValue)
                return Result::InvalidData;
            if (cursor < size && !IsSpace(data[cursor]) && data[cursor] != '#')
                return Result::InvalidData;
            s = scale(s);
        }
        out.argb[i] = Argb(0xFF, c[0], c[1], c[2]);
    }
    return gfx::Result::Ok;
}

} // namespace dx::detail
