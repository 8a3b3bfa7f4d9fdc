// CVMaterial: applying through the caches, the sharing test and the material record reader.

#include "engine/scene/CVMaterial.h"

#include <cstring> // Required for: std::memcpy

#include "engine/core/CVEngineGlobals.h"    // Required for: g_pD3DDevice
#include "engine/scene/CVMaterialManager.h" // Required for: g_MaterialManager
#include "engine/scene/CVTexture.h"         // Required for: CVTexture, the stage cache
#include "foundation/CVFileInMemory.h"      // Required for: CVFileInMemory
#include "foundation/CVLog.h"               // Required for: g_EngineLog

// The pooled Direct3D material last sent to the device, or null before any was. The manager clears
// it when it deletes that copy, so a new copy at the same address is still sent.
gfx::Material* CVMaterial::s_pCurrentD3DMaterial = nullptr;

namespace
{
// Compared with == against the float read from the stream, so a record must hold exactly the bit
// pattern of 1.1f or 1.2f.
constexpr float kRecordVersion11 = 1.1f;
constexpr float kRecordVersion12 = 1.2f;

// Bytes between cursor and end, e.g. size 100 with the cursor at data + 94 gives 6; 0 for a stream
// without data.
uint32_t Remaining(const CVFileInMemory& stream)
{
    return stream.data ? static_cast<uint32_t>(stream.data + stream.size - stream.cursor) : 0;
}

// Puts the cursor at the end, so any later Remaining on this stream is 0.
void SkipToEnd(CVFileInMemory& stream)
{
    stream.cursor = stream.data ? stream.data + stream.size : nullptr;
}

void LogDamaged()
{
    g_EngineLog.Print("FEHLER in CVMaterial::LoadMaterial(): Datensatz unvollstaendig");
}

// A stream string whose stated length fits in what is left; false (stream at its end) otherwise.
bool ReadName(CVFileInMemory& stream, char*& name)
{
    name = nullptr;
    int32_t length = 0;
    if (Remaining(stream) < 4)
        return false;
    // Peeks the length prefix without moving the cursor, so ReadString still reads the whole
    // string.
    std::memcpy(&length, stream.cursor, 4);
    // Only a positive length is checked, against what follows the 4-byte prefix: with 10 bytes
    // left a length of 6 fits and 7 is refused.
    if (length > 0 && static_cast<uint32_t>(length) > Remaining(stream) - 4)
        return false;
    stream.ReadString(name);
    return true;
}
} // namespace

bool SameD3DMaterial(const gfx::Material& a, const gfx::Material& b)
{
    // Plain float ==: a NaN field never matches and -0 matches +0. AddD3DMaterial shares a pooled
    // copy only on this test.
    return a.Ambient.a == b.Ambient.a && a.Ambient.r == b.Ambient.r && a.Ambient.g == b.Ambient.g &&
           a.Ambient.b == b.Ambient.b && a.Diffuse.a == b.Diffuse.a && a.Diffuse.r == b.Diffuse.r &&
           a.Diffuse.g == b.Diffuse.g && a.Diffuse.b == b.Diffuse.b && a.Emissive.a == b.Emissive.a &&
           a.Emissive.r == b.Emissive.r && a.Emissive.g == b.Emissive.g && a.Emissive.b == b.Emissive.b &&
           a.Power == b.Power && a.Specular.a == b.Specular.a && a.Specular.r == b.Specular.r &&
           a.Specular.g == b.Specular.g && a.Specular.b == b.Specular.b;
}

CVMaterial::CVMaterial(gfx::Material* material, CVTexture* texture) : d3dMaterial(material)
{
    // A null texture gives a material with no slots and textureCount 0.
    if (texture)
    {
        textures.push_back(texture);
        textureCount = 1;
    }
}

bool CVMaterial::AddTexture(CVTexture* texture)
{
    // At two entries a third call adds nothing and returns false.
    if (textureCount >= kMaxAddedTextures)
        return false;
    textures.push_back(texture);
    ++textureCount;
    return true;
}

CVTexture* CVMaterial::GetTexture(int i) const
{
    // Checked against the vector, not textureCount.
    if (i < 0 || static_cast<size_t>(i) >= textures.size())
        return nullptr;
    return textures[static_cast<size_t>(i)];
}

const char* CVMaterial::GetTextureName(int i) const
{
    const CVTexture* texture = GetTexture(i);
    return texture ? texture->fileName : nullptr;
}

void CVMaterial::Apply()
{
    // Pooled copies are shared, so the same pointer means the same values. A null material changes
    // the cache but sends nothing.
    if (d3dMaterial != s_pCurrentD3DMaterial)
    {
        if (g_pD3DDevice && d3dMaterial)
            g_pD3DDevice->SetMaterial(d3dMaterial);
        s_pCurrentD3DMaterial = d3dMaterial;
    }
    // The device and the cache have eight stages; a record may name more textures than that.
    size_t stages = textureCount < textures.size() ? textureCount : textures.size();
    if (stages > static_cast<size_t>(CVTexture::kStageCount))
        stages = CVTexture::kStageCount;
    for (size_t i = 0; i < stages; ++i)
    {
        CVTexture* entry = textures[i];
        // A null entry equal to the cached null is skipped; otherwise it unbinds that stage.
        if (entry == CVTexture::s_StageTextures[i])
            continue;
        if (g_pD3DDevice)
            g_pD3DDevice->SetTexture(static_cast<uint32_t>(i), entry ? entry->texture : nullptr);
        CVTexture::s_StageTextures[i] = entry;
    }
}

bool CVMaterial::IsEqual(const CVMaterial& other) const
{
    // A material without a Direct3D material equals none, itself included.
    if (!d3dMaterial || !other.d3dMaterial || !SameD3DMaterial(*d3dMaterial, *other.d3dMaterial))
        return false;
    // The size checks keep the loop below inside both vectors.
    if (textureCount != other.textureCount || textures.size() < textureCount ||
        other.textures.size() < textureCount)
        return false;
    for (uint32_t i = 0; i < textureCount; ++i)
        if (textures[i] != other.textures[i])
            return false;
    return true;
}

bool CVMaterial::LoadMaterial(CVFileInMemory& stream)
{
    float version = 0.0f;
    stream.Read(&version, 4);
    if (version != kRecordVersion11 && version != kRecordVersion12)
    {
        g_EngineLog.Print("FEHLER in CVMaterial::LoadMaterial(): falsche Dateiversion");
        return false;
    }
    const bool v12 = version == kRecordVersion12;
    // Embedded flag, texture count and material flag: a record cut before them is damaged, not
    // a material of zeros.
    if (Remaining(stream) < 6u)
    {
        LogDamaged();
        SkipToEnd(stream);
        return false;
    }

    uint8_t embedded = 0;
    stream.Read(&embedded, 1);
    stream.Read(&textureCount, 4);

    uint8_t hasMaterial = 0;
    stream.Read(&hasMaterial, 1);
    gfx::Material read{};
    int32_t materialUnique = 0;
    if (hasMaterial)
    {
        // 17 floats are 68 bytes; a 1.2 record adds the 4-byte unique.
        if (Remaining(stream) < (v12 ? 72u : 68u))
        {
            LogDamaged();
            SkipToEnd(stream);
            return false;
        }
        float values[17];
        stream.Read(values, sizeof(values));
        read.Diffuse = {values[0], values[1], values[2], values[3]};
        read.Ambient = {values[4], values[5], values[6], values[7]};
        read.Specular = {values[8], values[9], values[10], values[11]};
        read.Emissive = {values[12], values[13], values[14], values[15]};
        read.Power = values[16];
        if (v12)
            stream.Read(&materialUnique, 4);
    }
    // Each slot takes at least its present byte: a count beyond the bytes left is a damaged record.
    if (textureCount > Remaining(stream))
    {
        LogDamaged();
        SkipToEnd(stream);
        return false;
    }
    // Taken before the slots, so on a later failure it stays in d3dMaterial for the manager to
    // give back. Without a material block the default colours are pooled.
    d3dMaterial = g_MaterialManager.AddD3DMaterial(hasMaterial ? &read : nullptr, materialUnique);

    // Reserved on top of existing entries, so earlier textures stay.
    textures.reserve(textures.size() + textureCount);
    for (uint32_t slot = 0; slot < textureCount; ++slot)
    {
        // The count was checked against one byte per slot, but a textured slot takes more: a
        // record cut before a later slot's present byte is damaged, not a run of empty slots.
        if (Remaining(stream) < 1u)
        {
            LogDamaged();
            SkipToEnd(stream);
            return false;
        }
        uint8_t present = 0;
        stream.Read(&present, 1);
        if (!present)
        {
            // An empty slot still counts toward textureCount and is applied as an unbound stage.
            textures.push_back(nullptr);
            continue;
        }
        CVTexture* texture = nullptr;
        if (embedded)
            texture = g_MaterialManager.LoadTexture(stream);
        else
        {
            char* name = nullptr;
            if (!ReadName(stream, name))
            {
                LogDamaged();
                SkipToEnd(stream);
                return false;
            }
            int32_t unique = 0;
            // Only 1.2 records carry the unique after the name.
            if (v12 && Remaining(stream) < 4u)
            {
                delete[] name;
                LogDamaged();
                SkipToEnd(stream);
                return false;
            }
            if (v12)
                stream.Read(&unique, 4);
            texture = g_MaterialManager.AddTexture(name, gfx::Format::Unknown, unique);
            delete[] name;
        }
        if (!texture)
        {
            g_EngineLog.Print("FEHLER in CVMaterial::LoadMaterial() beim laden einer textur");
            // Textures taken for earlier slots stay in textures for the caller to give back.
            return false;
        }
        textures.push_back(texture);
    }
    return true;
}

int CVMaterial::ReleaseResources()
{
    // ReleaseTexture ignores null entries and textures the manager no longer holds.
    for (CVTexture* texture : textures)
        g_MaterialManager.ReleaseTexture(texture);
    g_MaterialManager.ReleaseD3DMaterial(d3dMaterial);
    // The manager destroys the material once this reaches 0 or below.
    return --refCount;
}

void CVMaterial::Release()
{
    if (refCount > 0)
        g_EngineLog.Printf("WARN in %s: Material %lld still referred %i times!", "CVMaterial::Release",
                           static_cast<long long>(reinterpret_cast<intptr_t>(this)),
                           static_cast<int>(refCount));
    // The texture entries are left in place; only the count and the material pointer are cleared.
    d3dMaterial = nullptr;
    textureCount = 0;
}
