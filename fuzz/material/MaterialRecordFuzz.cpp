// Arbitrary bytes as a run of texture and material records on the recording device: one byte before
// each record picks the reader (even: a material record, odd: a texture record). Whatever the
// manager hands out must be consistent with its pools, must give back everything on release, and
// every texture read must write back to a record that reads as the same texture.

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/CVEngineGlobals.h"
#include "engine/scene/CVMaterial.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVTexture.h"
#include "foundation/CVFileInMemory.h"
#include "fuzz/support/Accepted.h"
#include "fuzz/support/RecordingDevice.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"
#include "tools/MaterialWriter.h"

namespace
{
constexpr int kMaxRecords = 32;

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

uint32_t Remaining(const CVFileInMemory& stream)
{
    return stream.data ? static_cast<uint32_t>(stream.data + stream.size - stream.cursor) : 0;
}

template <typename T> bool Holds(const std::vector<T*>& list, const T* item)
{
    for (const T* held : list)
        if (held == item)
            return true;
    return false;
}

// The texels of level 0 as the writer stores them: Height rows of the record's row length. A
// block-compressed level fills only its first rows, cut to its pitch (the rest are zeros), which is
// what the reader takes back from them.
bool Texels(gfx::Texture* texture, std::vector<uint8_t>& out, gfx::SurfaceDesc& desc)
{
    if (gfx::Failed(texture->GetLevelDesc(0, &desc)))
        return false;
    gfx::LockedRect locked{};
    if (gfx::Failed(texture->LockRect(0, &locked, nullptr, 0)))
        return false;
    const uint32_t rowBytes = static_cast<uint32_t>(tools::RecordBytesPerPixel(desc.Format)) * desc.Width;
    const uint64_t levelRows = gfx::TextureLevelLayout(desc.Format, desc.Width, desc.Height).rows;
    const uint32_t copy = rowBytes < static_cast<uint32_t>(locked.Pitch) ? rowBytes : locked.Pitch;
    out.clear();
    for (uint32_t y = 0; y < desc.Height; ++y)
    {
        const size_t at = out.size();
        out.resize(at + rowBytes, 0);
        if (y < levelRows)
            std::memcpy(out.data() + at,
                        static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                        copy);
    }
    texture->UnlockRect(0);
    return true;
}

void CheckTextureRoundTrip(const CVTexture& texture)
{
    tools::STextureRecord record;
    if (texture.fileName)
        record.name = texture.fileName;
    record.unique = texture.unique;
    gfx::SurfaceDesc desc{};
    if (texture.texture)
    {
        record.hasImage = true;
        Check(Texels(texture.texture, record.pixels, desc));
        record.format = desc.Format;
        record.width = desc.Width;
        record.height = desc.Height;
    }
    CVFileInMemory stream;
    tools::WriteTextureRecord(stream, record);
    stream.cursor = stream.data;
    CVTexture again;
    Check(again.LoadFromFile(stream));
    Check(Remaining(stream) == 0);
    Check((again.fileName == nullptr) == (texture.fileName == nullptr));
    Check(!again.fileName || std::strcmp(again.fileName, texture.fileName) == 0);
    Check(again.unique == texture.unique);
    Check((again.texture == nullptr) == (texture.texture == nullptr));
    if (again.texture)
    {
        std::vector<uint8_t> texels;
        gfx::SurfaceDesc againDesc{};
        Check(Texels(again.texture, texels, againDesc));
        Check(texels == record.pixels && againDesc.Format == desc.Format);
    }
    again.Release();
}

void CheckMaterial(const CVMaterial* material)
{
    const CVMaterialManager& manager = g_MaterialManager;
    Check(Holds(manager.materials, material));
    Check(material->refCount >= 1);
    Check(material->textureCount == material->textures.size());
    Check(Holds(manager.d3dMaterials, material->d3dMaterial));
    for (const CVTexture* texture : material->textures)
        Check(!texture || (Holds(manager.textures, texture) && texture->refCount >= 1));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = fuzz_support::StartRecordingDevice();
    if (!started || size > UINT32_MAX)
        return 0;
    gfx::recording::ClearCalls();

    CVFileInMemory stream;
    uint8_t* buffer = new uint8_t[size ? size : 1];
    if (size)
        std::memcpy(buffer, data, size);
    stream.Attach(buffer, static_cast<uint32_t>(size));

    std::vector<CVMaterial*> materials;
    std::vector<CVTexture*> textures;
    for (int i = 0; i < kMaxRecords && Remaining(stream) > 0; ++i)
    {
        uint8_t pick = 0;
        stream.Read(&pick, 1);
        const uint32_t before = Remaining(stream);
        if (pick & 1)
        {
            CVTexture* texture = g_MaterialManager.LoadTexture(stream);
            if (!texture)
                break;
            Check(Holds(g_MaterialManager.textures, texture) && texture->refCount >= 1);
            CheckTextureRoundTrip(*texture);
            textures.push_back(texture);
        }
        else
        {
            CVMaterial* material = g_MaterialManager.LoadMaterial(stream);
            if (!material)
                break;
            CheckMaterial(material);
            g_MaterialManager.SetMaterial(material);
            materials.push_back(material);
        }
        Check(Remaining(stream) < before || before == 0);
    }

    if (!materials.empty() || !textures.empty())
        fuzz_support::Accepted(data, size);
    for (CVMaterial* material : materials)
        g_MaterialManager.ReleaseMaterial(material);
    for (CVTexture* texture : textures)
        g_MaterialManager.ReleaseTexture(texture);
    // Everything handed out was given back: nothing may be left in the pools.
    Check(g_MaterialManager.materials.empty() && g_MaterialManager.textures.empty() &&
          g_MaterialManager.d3dMaterials.empty() && g_MaterialManager.refCountMap.empty() &&
          g_MaterialManager.uniqueMap.empty());
    g_MaterialManager.SetMaterial(nullptr);
    g_MaterialManager.Release();
    CVTexture::ResetTextureCache();
    return 0;
}
