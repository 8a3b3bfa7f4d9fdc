// Texture creation from image bytes: decode, colour key, scale to the texture size, convert into
// the texture's format; or a DXT1 file's blocks taken as they are.

#include "platform/d3dx/Texture.h"

#include <algorithm> // Required for: std::min, std::max
#include <cmath>     // Required for: floor
#include <cstdio>    // Required for: fread, fseek
#include <cstring>   // Required for: memcpy
#include <vector>    // Required for: std::vector

#include "platform/d3dx/detail/Image.h" // Required for: Image, DecodeImage, FindDxt1Blocks
#include "platform/os/File.h"           // Required for: os::OpenFile

namespace dx
{

namespace
{

constexpr uint32_t MaxTextureSize = 4096; // what both devices accept
constexpr size_t MaxFileBytes = 256u << 20;

uint32_t TextureSize(uint32_t requested, uint32_t imageSize)
{
    const uint32_t want = requested == 0 || requested == Default ? imageSize : requested;
    uint32_t size = 1;
    while (size < want && size < MaxTextureSize)
        size <<= 1;
    return size;
}

// The source texels (with weights) that make up each destination texel along one axis: the box
// filter, each destination texel the average of the source area it covers.
struct Tap
{
    uint32_t index;
    float weight;
};

std::vector<std::vector<Tap>> BoxTaps(uint32_t src, uint32_t dst)
{
    std::vector<std::vector<Tap>> taps(dst);
    const double scale = static_cast<double>(src) / dst;
    for (uint32_t i = 0; i < dst; ++i)
    {
        const double start = i * scale, end = (i + 1) * scale;
        for (uint32_t j = static_cast<uint32_t>(std::floor(start)); j < src && j < end; ++j)
        {
            const double overlap = std::min<double>(end, j + 1.0) - std::max<double>(start, j);
            if (overlap > 1e-9)
                taps[i].push_back(Tap{j, static_cast<float>(overlap / scale)});
        }
    }
    return taps;
}

// Rounds an 8-bit channel to `bits` bits.
uint32_t To(uint32_t c8, uint32_t bits)
{
    const uint32_t max = (1u << bits) - 1u;
    return (c8 * max + 127u) / 255u;
}

void WriteTexel(uint8_t* p, uint32_t format, uint32_t c)
{
    const uint32_t a = c >> 24, r = (c >> 16) & 0xFFu, g = (c >> 8) & 0xFFu, b = c & 0xFFu;
    uint32_t v;
    switch (format)
    {
    case gfx::Format::A8R8G8B8:
    case gfx::Format::X8R8G8B8:
        v = format == gfx::Format::X8R8G8B8 ? c | 0xFF000000u : c;
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
        return;
    case gfx::Format::R5G6B5:
        v = (To(r, 5) << 11) | (To(g, 6) << 5) | To(b, 5);
        break;
    case gfx::Format::X1R5G5B5:
        v = 0x8000u | (To(r, 5) << 10) | (To(g, 5) << 5) | To(b, 5);
        break;
    case gfx::Format::A1R5G5B5:
        v = (a >= 128 ? 0x8000u : 0u) | (To(r, 5) << 10) | (To(g, 5) << 5) | To(b, 5);
        break;
    default: // A4R4G4B4
        v = (To(a, 4) << 12) | (To(r, 4) << 8) | (To(g, 4) << 4) | To(b, 4);
        break;
    }
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t TexelBytes(uint32_t format)
{
    switch (format)
    {
    case gfx::Format::A8R8G8B8:
    case gfx::Format::X8R8G8B8:
        return 4;
    case gfx::Format::R5G6B5:
    case gfx::Format::X1R5G5B5:
    case gfx::Format::A1R5G5B5:
    case gfx::Format::A4R4G4B4:
        return 2;
    default:
        return 0;
    }
}

// The image scaled to w × h with the filter, converted into the locked level of `format` row by
// row: only one scaled row is held, never a scaled copy of the whole image.
void WriteScaled(const detail::Image& img, uint32_t w, uint32_t h, uint32_t filterType, uint32_t format,
                 const gfx::LockedRect& locked)
{
    const uint32_t bytes = TexelBytes(format);
    auto source = [&](size_t y) { return img.argb.data() + y * img.width; };
    std::vector<uint32_t> line(w);
    auto emit = [&](uint32_t y, const uint32_t* texels)
    {
        uint8_t* row = static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
        for (uint32_t x = 0; x < w; ++x)
            WriteTexel(row + x * bytes, format, texels[x]);
    };

    if (w == img.width && h == img.height)
    {
        for (uint32_t y = 0; y < h; ++y)
            emit(y, source(y));
        return;
    }
    if (filterType == Filter::None) // the image in the top-left corner, the rest 0
    {
        const uint32_t copied = std::min(w, img.width);
        for (uint32_t y = 0; y < h; ++y)
        {
            std::fill(line.begin(), line.end(), 0u);
            if (y < img.height)
                std::copy(source(y), source(y) + copied, line.begin());
            emit(y, line.data());
        }
        return;
    }
    if (filterType == Filter::Point)
    {
        for (uint32_t y = 0; y < h; ++y)
        {
            const uint64_t sy = (static_cast<uint64_t>(y) * 2 + 1) * img.height / (2ull * h);
            for (uint32_t x = 0; x < w; ++x)
            {
                const uint64_t sx = (static_cast<uint64_t>(x) * 2 + 1) * img.width / (2ull * w);
                line[x] = source(sy)[sx];
            }
            emit(y, line.data());
        }
        return;
    }
    const auto tx = BoxTaps(img.width, w), ty = BoxTaps(img.height, h);
    std::vector<float> acc(static_cast<size_t>(w) * 4);
    for (uint32_t y = 0; y < h; ++y)
    {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (const Tap& row : ty[y])
        {
            const uint32_t* src = source(row.index);
            for (uint32_t x = 0; x < w; ++x)
                for (const Tap& col : tx[x])
                {
                    const uint32_t c = src[col.index];
                    const float weight = row.weight * col.weight;
                    for (int k = 0; k < 4; ++k)
                        acc[x * 4 + k] += weight * static_cast<float>((c >> (8 * k)) & 0xFFu);
                }
        }
        for (uint32_t x = 0; x < w; ++x)
        {
            uint32_t c = 0;
            for (int k = 0; k < 4; ++k)
            {
                const float v = std::floor(acc[x * 4 + k] + 0.5f);
                c |= static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v) << (8 * k);
            }
            line[x] = c;
        }
        emit(y, line.data());
    }
}

// The file's blocks into a Dxt1 texture of the file's size (so of the same level layout), row of
// blocks after row of blocks.
gfx::HResult CopyBlocks(gfx::Texture* texture, const detail::Dxt1Blocks& file)
{
    gfx::LockedRect locked{};
    gfx::HResult r = texture->LockRect(0, &locked, nullptr, 0);
    if (gfx::Failed(r))
        return r;
    if (!locked.pBits || locked.Pitch < 0 || static_cast<uint64_t>(locked.Pitch) < file.rowBytes)
    {
        texture->UnlockRect(0);
        return gfx::Result::InvalidCall;
    }
    for (size_t row = 0; row < file.rows; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * static_cast<size_t>(locked.Pitch),
                    file.blocks + row * file.rowBytes, file.rowBytes);
    return texture->UnlockRect(0);
}

// `file`, when given, holds the bytes and is emptied once they are decoded, so that a file read
// for the texture is not held alongside its picture and the texture.
gfx::HResult CreateFromBytes(gfx::Device* device, const void* data, uint32_t size, uint32_t width,
                             uint32_t height, uint32_t usage, uint32_t format, uint32_t pool, uint32_t filter,
                             gfx::Color colorKey, ImageInfo* srcInfo, gfx::Texture** texture,
                             std::vector<uint8_t>* file)
{
    if (texture)
        *texture = nullptr;
    if (!device || !data || size == 0 || !texture)
        return gfx::Result::InvalidCall;
    const uint32_t filterType = filter == Default ? Filter::Box : (filter & 0xFFu);
    if (filterType < Filter::None || filterType > Filter::Box)
        return gfx::Result::InvalidCall;
    if (format == gfx::Format::R8G8B8)
        format = gfx::Format::X8R8G8B8;
    if (format != gfx::Format::Unknown && format != Default && TexelBytes(format) == 0)
        return gfx::Result::InvalidCall;

    // A DXT1 file taken in its own format at its own size keeps its blocks: no decoding, and the
    // texture holds half a byte per texel. Anything that changes texels (a colour key, scaling)
    // decodes, and so does a device that makes no Dxt1 texture.
    detail::Dxt1Blocks blocks;
    if ((format == gfx::Format::Unknown || format == Default) && colorKey == 0 &&
        detail::FindDxt1Blocks(static_cast<const uint8_t*>(data), size, blocks) &&
        TextureSize(width, blocks.width) == blocks.width &&
        TextureSize(height, blocks.height) == blocks.height)
    {
        gfx::Texture* created = nullptr;
        if (gfx::Succeeded(device->CreateTexture(blocks.width, blocks.height, 1, usage, gfx::Format::Dxt1,
                                                 pool, &created, nullptr)) &&
            created)
        {
            const gfx::HResult r = CopyBlocks(created, blocks);
            if (gfx::Failed(r))
            {
                created->Release();
                return r;
            }
            if (srcInfo)
                *srcInfo = ImageInfo{
                    blocks.width,        blocks.height, 1, 1, gfx::Format::Dxt1, gfx::ResourceType::Texture,
                    ImageFileFormat::Dds};
            *texture = created;
            return gfx::Result::Ok;
        }
    }

    detail::Image img;
    const gfx::HResult decoded = detail::DecodeImage(static_cast<const uint8_t*>(data), size, img);
    if (gfx::Failed(decoded))
        return decoded;
    if (srcInfo)
        *srcInfo = ImageInfo{img.width,     img.height, 1, 1, img.naturalFormat, gfx::ResourceType::Texture,
                             img.fileFormat};
    if (format == gfx::Format::Unknown || format == Default)
        format = img.naturalFormat;

    if (file)
        std::vector<uint8_t>().swap(*file);

    if (colorKey != 0)
        for (uint32_t& c : img.argb)
            if (c == colorKey)
                c = 0;

    // Scaled straight into the locked level: the picture and the texture are all that is held.
    const uint32_t w = TextureSize(width, img.width), h = TextureSize(height, img.height);
    gfx::Texture* created = nullptr;
    gfx::HResult r = device->CreateTexture(w, h, 1, usage, format, pool, &created, nullptr);
    if (gfx::Failed(r))
        return r;
    gfx::LockedRect locked{};
    r = created->LockRect(0, &locked, nullptr, 0);
    if (gfx::Failed(r))
    {
        created->Release();
        return r;
    }
    if (!locked.pBits || locked.Pitch < static_cast<int32_t>(w * TexelBytes(format)))
    {
        created->UnlockRect(0);
        created->Release();
        return gfx::Result::InvalidCall;
    }
    WriteScaled(img, w, h, filterType, format, locked);
    // Gone before the unlock, where a device may take a copy of the level.
    std::vector<uint32_t>().swap(img.argb);
    r = created->UnlockRect(0);
    if (gfx::Failed(r))
    {
        created->Release();
        return r;
    }
    *texture = created;
    return gfx::Result::Ok;
}

} // namespace

gfx::HResult CreateTextureFromFileInMemoryEx(gfx::Device* device, const void* data, uint32_t size,
                                             uint32_t width, uint32_t height, uint32_t mipLevels,
                                             uint32_t usage, uint32_t format, uint32_t pool, uint32_t filter,
                                             uint32_t mipFilter, gfx::Color colorKey, ImageInfo* srcInfo,
                                             PaletteEntry* palette, gfx::Texture** texture)
{
    return CreateFromBytes(device, data, size, width, height, usage, format, pool, filter, colorKey, srcInfo,
                           texture, nullptr);
}

gfx::HResult CreateTextureFromFileEx(gfx::Device* device, const char* srcFile, uint32_t width,
                                     uint32_t height, uint32_t mipLevels, uint32_t usage, uint32_t format,
                                     uint32_t pool, uint32_t filter, uint32_t mipFilter, gfx::Color colorKey,
                                     ImageInfo* srcInfo, PaletteEntry* palette, gfx::Texture** texture)
{
    if (texture)
        *texture = nullptr;
    if (!device || !srcFile || !texture)
        return gfx::Result::InvalidCall;
    FILE* f = os::OpenFile(srcFile, "rb");
    if (!f)
        return gfx::Result::NotFound;
    std::vector<uint8_t> bytes;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(f) : -1;
    ok = ok && length >= 0 && static_cast<size_t>(length) <= MaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok)
    {
        bytes.resize(static_cast<size_t>(length));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    if (!ok || bytes.empty())
        return Result::InvalidData;
    return CreateFromBytes(device, bytes.data(), static_cast<uint32_t>(bytes.size()), width, height, usage,
                           format, pool, filter, colorKey, srcInfo, texture, &bytes);
}

} // namespace dx
