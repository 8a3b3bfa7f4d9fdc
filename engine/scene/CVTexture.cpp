// CVTexture: loading from image files and the texture library, the texture record reader, the
// stage cache and the alpha helpers.

#include "engine/scene/CVTexture.h"

#include <cstdio>    // Required for: std::fread, std::fclose
#include <cstring>   // Required for: std::memcpy, std::strlen
#include <strings.h> // Required for: strcasecmp
#include <vector>    // Required for: std::vector

#include "engine/core/CVEngineGlobals.h" // Required for: g_pD3DDevice
#include "engine/scene/CVMaterial.h"     // Required for: CVMaterial::s_pCurrentD3DMaterial
#include "foundation/CVFileInMemory.h"   // Required for: CVFileInMemory
#include "foundation/CVFileLib.h"        // Required for: CVFileLib
#include "foundation/CVLog.h"            // Required for: g_EngineLog
#include "platform/d3dx/Dxt1.h"          // Required for: dx::DecodeDxt1, dx::IsDxt1Dds
#include "platform/d3dx/Texture.h"       // Required for: dx::CreateTextureFromFile(InMemory)Ex
#include "platform/os/File.h"            // Required for: os::IsSafeDataPath

CVTexture* CVTexture::s_StageTextures[CVTexture::kStageCount] = {};

namespace
{
constexpr float kRecordVersion10 = 1.0f;
constexpr float kRecordVersion11 = 1.1f;
constexpr int kLibraryLevel = 9;

// The library lists the entry (letter case ignored), whether or not its bytes can be read.
bool Lists(const CVFileLib& library, const char* name)
{
    SFileLibEntry* entries = nullptr;
    if (!name || !library.GetEntries(entries))
        return false;
    for (uint32_t i = 0; i < library.GetFileCount(); ++i)
        if (entries[i].name && strcasecmp(entries[i].name, name) == 0)
            return true;
    return false;
}

uint32_t Remaining(const CVFileInMemory& stream)
{
    return stream.data ? static_cast<uint32_t>(stream.data + stream.size - stream.cursor) : 0;
}

void SkipToEnd(CVFileInMemory& stream)
{
    stream.cursor = stream.data ? stream.data + stream.size : nullptr;
}

gfx::HResult CreateFromMemory(const CVFileInMemory& bytes, uint32_t format, gfx::Texture** out,
                              dx::ImageInfo* info)
{
    return dx::CreateTextureFromFileInMemoryEx(g_pD3DDevice, bytes.data, bytes.size, dx::Default, dx::Default,
                                               1, 0, format, gfx::Pool::Managed, dx::Default, dx::Default, 0,
                                               info, nullptr, out);
}

// A DXT1 file taken in its own format comes out as 32-bit texels only when the device makes no Dxt1
// texture: the loader has decoded the blocks. `header` is the file's start.
bool DecodedForTheDevice(const dx::ImageInfo& info, uint32_t format, gfx::Texture* created,
                         const uint8_t* header, size_t size)
{
    gfx::SurfaceDesc desc{};
    return info.ImageFileFormat == dx::ImageFileFormat::Dds &&
           (format == gfx::Format::Unknown || format == dx::Default) && created &&
           gfx::Succeeded(created->GetLevelDesc(0, &desc)) && desc.Format != gfx::Format::Dxt1 &&
           dx::IsDxt1Dds(header, size);
}

void LogDecodedFile(const char* fileName)
{
    g_EngineLog.Printf("WARNUNG in CVTexture::LoadFromFile(.): Datei %s ist DXT1, das das Geraet nicht "
                       "darstellt; als A8R8G8B8 entpackt",
                       fileName);
}

// Dxt1 sides are multiples of 4, or 1 or 2 (inside one block), as the device takes them.
bool BlockSide(uint32_t side)
{
    return side % 4 == 0 || side <= 2;
}
} // namespace

void CVTexture::LoadFromFile(const char* fileName, uint32_t format, CVFileLib* library)
{
    if (!fileName)
        return;

    if (!library)
    {
        // Texture paths come from data files: one outside the game folder fails like a missing file.
        gfx::Texture* created = nullptr;
        gfx::HResult r = dx::Result::FileNotFound;
        dx::ImageInfo info{};
        if (os::IsSafeDataPath(fileName))
            r = dx::CreateTextureFromFileEx(g_pD3DDevice, fileName, dx::Default, dx::Default, 1, 0, format,
                                            gfx::Pool::Managed, dx::Default, dx::Default, 0, &info, nullptr,
                                            &created);
        if (gfx::Failed(r))
        {
            g_EngineLog.Printf("FEHLER in CVTexture::LoadFromFile(.): beim Laden von Datei %s", fileName);
            texture = nullptr;
            return;
        }
        if (info.ImageFileFormat == dx::ImageFileFormat::Dds)
        {
            uint8_t header[128] = {};
            size_t got = 0;
            if (FILE* file = os::OpenFile(fileName, "rb"))
            {
                got = std::fread(header, 1, sizeof header, file);
                std::fclose(file);
            }
            if (DecodedForTheDevice(info, format, created, header, got))
                LogDecodedFile(fileName);
        }
        texture = created;
        SetName(fileName);
        return;
    }

    CVFileInMemory* stream = library->ExtractFile(fileName);
    // A damaged copy in the library cannot be replaced (adding refuses a name already there), so
    // the image on disk is taken instead and the library is left as it is.
    auto fromDisk = [&]()
    {
        const char* libraryName = library->GetFileName();
        g_EngineLog.Printf(
            "WARNUNG in CVTexture::LoadFromFile(.): Eintrag %s in %s ist beschädigt, die Datei "
            "wird direkt geladen",
            fileName, libraryName ? libraryName : "(null)");
        LoadFromFile(fileName, format, nullptr);
    };
    if (!stream && Lists(*library, fileName))
        return fromDisk();
    const bool added = !stream;
    if (!stream)
    {
        // Only paths inside the game folder are taken into the library: a data file must not be
        // able to copy any other file of the machine into it.
        if (!os::IsSafeDataPath(fileName) || !library->AddFile(fileName, kLibraryLevel))
        {
            g_EngineLog.Printf(
                "FEHLER in CVTexture::LoadFromFile(.): beim Laden von Datei %s und speichern in der lib",
                fileName);
            return;
        }
        const char* libraryName = library->GetFileName();
        g_EngineLog.Printf("INFO: CVTexture::LoadFromFile(.): Datei %s wurde zur Bibliothek %s hinzugefuegt.",
                           fileName, libraryName ? libraryName : "(null)");
        stream = library->ExtractFile(fileName);
        if (!stream)
            return;
        library->Save(nullptr); // atomic; a failed save keeps the entry in memory for the next one
    }

    gfx::Texture* created = nullptr;
    dx::ImageInfo info{};
    const gfx::HResult r = CreateFromMemory(*stream, format, &created, &info);
    if (gfx::Succeeded(r) && DecodedForTheDevice(info, format, created, stream->data, stream->size))
        LogDecodedFile(fileName);
    delete stream;
    if (gfx::Failed(r))
    {
        g_EngineLog.Printf("FEHLER in CVTexture::LoadFromFile(.): beim Laden von Datei %s aus Bibliothek",
                           fileName);
        if (!added) // a file just taken in is the disk's own: nothing better to fall back on
            fromDisk();
        return;
    }
    texture = created;
    SetName(fileName);
}

bool CVTexture::LoadFromFile(CVFileInMemory& stream)
{
    float version = 0.0f;
    stream.Read(&version, 4);
    if (version != kRecordVersion10 && version != kRecordVersion11)
    {
        g_EngineLog.Print("FEHLER in CVTexture::LoadFromFile(): falsche Dateiversion");
        return false;
    }

    // A record cut in its flag bytes or before its unique field is damaged, not a record of zeros.
    auto cutShort = [&stream]()
    {
        g_EngineLog.Print("FEHLER in CVTexture::LoadFromFile(): Datensatz unvollstaendig");
        SkipToEnd(stream);
        return false;
    };
    if (Remaining(stream) < 1u)
        return cutShort();
    uint8_t hasName = 0;
    stream.Read(&hasName, 1);
    if (hasName)
    {
        int32_t length = 0;
        if (Remaining(stream) >= 4)
            std::memcpy(&length, stream.cursor, 4);
        if (Remaining(stream) < 4 || (length > 0 && static_cast<uint32_t>(length) > Remaining(stream) - 4))
            return cutShort();
        char* name = nullptr;
        stream.ReadString(name);
        delete[] fileName;
        fileName = name;
    }
    else
        SetName(nullptr);

    if (Remaining(stream) < 1u)
        return cutShort();
    uint8_t hasImage = 0;
    stream.Read(&hasImage, 1);
    if (hasImage)
    {
        gfx::SurfaceDesc desc{};
        int32_t bytesPerPixel = 0;
        if (Remaining(stream) < sizeof(desc) + 4)
            return cutShort();
        stream.Read(&desc, sizeof(desc));
        stream.Read(&bytesPerPixel, 4);
        // Every row must be in the record before anything is allocated for it; at least one byte
        // per texel, so a record cannot ask for a texture far larger than itself.
        const uint64_t rowBytes = bytesPerPixel > 0 ? static_cast<uint64_t>(bytesPerPixel) * desc.Width : 0;
        // rowBytes is below 2^63, so it is tested on its own before the product can overflow.
        const uint32_t left = Remaining(stream);
        const bool fits =
            bytesPerPixel > 0 &&
            (desc.Height == 0 || (rowBytes <= left && (rowBytes == 0 || desc.Height <= left / rowBytes)));
        const uint64_t imageBytes = fits ? rowBytes * desc.Height : 0;
        if (!fits)
        {
            g_EngineLog.Print("FEHLER in CVTexture::LoadFromFile(): Bilddaten unvollstaendig");
            SkipToEnd(stream);
            return false;
        }
        // The unique field behind the rows is checked before anything is made for them.
        if (version == kRecordVersion11 && left - imageBytes < 4u)
            return cutShort();

        gfx::Texture* created = nullptr;
        auto create = [&](uint32_t format)
        {
            return gfx::Succeeded(g_pD3DDevice->CreateTexture(desc.Width, desc.Height, 1, 0, format,
                                                              gfx::Pool::Managed, &created, nullptr)) &&
                   created;
        };
        // A device that makes no Dxt1 texture gets the blocks decoded into a 32-bit one.
        bool decode = false;
        if (g_pD3DDevice && desc.Width > 0 && desc.Height > 0 && !create(desc.Format) &&
            desc.Format == gfx::Format::Dxt1 && BlockSide(desc.Width) && BlockSide(desc.Height))
            decode = create(gfx::Format::A8R8G8B8);
        gfx::LockedRect locked{};
        bool filled = false;
        if (created)
        {
            if (gfx::Succeeded(created->LockRect(0, &locked, nullptr, 0)) && locked.pBits &&
                locked.Pitch >= 0)
            {
                // The rows go into the level, or for decoding into the level a Dxt1 texture would
                // have.
                const gfx::LevelLayout level = gfx::TextureLevelLayout(desc.Format, desc.Width, desc.Height);
                std::vector<uint8_t> blocks(decode ? static_cast<size_t>(level.bytes) : 0);
                uint8_t* const bits = decode ? blocks.data() : static_cast<uint8_t*>(locked.pBits);
                const uint64_t pitch = decode ? level.pitch : static_cast<uint64_t>(locked.Pitch);
                // Never more than the level's row holds, nor more rows than the level has (a
                // block-compressed level has a row per four texel rows), but always every stored
                // row consumed.
                const uint32_t copy = static_cast<uint32_t>(rowBytes < pitch ? rowBytes : pitch);
                for (uint32_t row = 0; row < desc.Height; ++row)
                {
                    if (row < level.rows)
                        std::memcpy(bits + static_cast<size_t>(row) * pitch, stream.cursor, copy);
                    stream.cursor += rowBytes;
                }
                if (decode)
                {
                    dx::DecodeDxt1(blocks.data(), static_cast<size_t>(level.pitch), desc.Width, desc.Height,
                                   static_cast<uint8_t*>(locked.pBits), static_cast<size_t>(locked.Pitch));
                    g_EngineLog.Printf("WARNUNG in CVTexture::LoadFromFile(): Textur %s ist DXT1, das das "
                                       "Geraet nicht darstellt; als A8R8G8B8 entpackt",
                                       fileName ? fileName : "(null)");
                }
                created->UnlockRect(0);
                filled = true;
            }
        }
        if (!filled)
        {
            if (created)
                created->Release();
            created = nullptr;
            stream.cursor += imageBytes;
            g_EngineLog.Printf("FEHLER in CVTexture::LoadFromFile(): Textur %ux%u im Format %u nicht erzeugt",
                               desc.Width, desc.Height, desc.Format);
        }
        if (texture)
            texture->Release();
        texture = created;
    }
    else if (texture)
    {
        texture->Release();
        texture = nullptr;
    }

    if (version == kRecordVersion11)
    {
        if (Remaining(stream) < 4u)
        {
            if (texture)
                texture->Release();
            texture = nullptr;
            return cutShort();
        }
        stream.Read(&unique, 4);
    }
    return true;
}

void CVTexture::SetName(const char* name)
{
    delete[] fileName;
    fileName = nullptr;
    if (!name)
        return;
    const size_t length = std::strlen(name) + 1;
    fileName = new char[length];
    std::memcpy(fileName, name, length);
}

void CVTexture::Release()
{
    if (refCount > 0)
        g_EngineLog.Printf("WARN in %s: Texture %s still referred %i times!", "CVTexture::Release",
                           fileName ? fileName : "(null)", static_cast<int>(refCount));
    delete[] fileName;
    fileName = nullptr;
    if (texture)
        texture->Release();
    texture = nullptr;
}

void CVTexture::SetTexture(CVTexture* texture)
{
    if (texture == s_StageTextures[0])
        return;
    if (g_pD3DDevice)
        g_pD3DDevice->SetTexture(0, texture ? texture->texture : nullptr);
    s_StageTextures[0] = texture;
}

void CVTexture::ResetTextureCache()
{
    for (CVTexture*& stage : s_StageTextures)
        stage = nullptr;
    CVMaterial::s_pCurrentD3DMaterial = nullptr;
}

void CVTexture::ForgetTexture(const CVTexture* texture)
{
    // The stage is unbound on the device too: an entry of null must mean that nothing is bound
    // there, or a later SetTexture(null) would skip the call and the stage would keep sampling
    // the destroyed texture.
    for (int stage = 0; stage < kStageCount; ++stage)
        if (texture && s_StageTextures[stage] == texture)
        {
            if (g_pD3DDevice)
                g_pD3DDevice->SetTexture(static_cast<uint32_t>(stage), nullptr);
            s_StageTextures[stage] = nullptr;
        }
}

bool SetTextureAlpha(uint8_t alpha, gfx::Texture* texture)
{
    gfx::SurfaceDesc desc{};
    if (!texture || gfx::Failed(texture->GetLevelDesc(0, &desc)))
        return false;
    if (desc.Format != gfx::Format::A8R8G8B8)
    {
        g_EngineLog.Print("FEHLER in SetTextureAlpha(): Texturformat muss D3DFMT_A8R8G8B8 sein!");
        return false;
    }
    gfx::LockedRect locked{};
    if (gfx::Failed(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits)
        return false;
    for (uint32_t y = 0; y < desc.Height; ++y)
    {
        uint8_t* row = static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
        for (uint32_t x = 0; x < desc.Width; ++x)
            row[x * 4 + 3] = alpha;
    }
    texture->UnlockRect(0);
    return true;
}

bool SetTextureAlpha16(uint8_t alpha, gfx::Texture* texture, uint32_t colourKey)
{
    gfx::SurfaceDesc desc{};
    if (!texture || gfx::Failed(texture->GetLevelDesc(0, &desc)))
        return false;
    if (desc.Format != gfx::Format::A4R4G4B4)
    {
        g_EngineLog.Print("FEHLER in SetTextureAlpha16(): Texturformat muss D3DFMT_A4R4G4B4 sein!");
        return false;
    }
    gfx::LockedRect locked{};
    if (gfx::Failed(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits)
        return false;
    const uint16_t key = static_cast<uint16_t>(colourKey & 0x0FFFu);
    const uint16_t alphaBits = static_cast<uint16_t>((alpha & 0x0Fu) << 12);
    for (uint32_t y = 0; y < desc.Height; ++y)
    {
        uint8_t* row = static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
        for (uint32_t x = 0; x < desc.Width; ++x)
        {
            uint16_t texel = 0;
            std::memcpy(&texel, row + x * 2, 2);
            if ((texel & 0x0FFFu) == key)
            {
                texel = static_cast<uint16_t>((texel & 0x0FFFu) | alphaBits);
                std::memcpy(row + x * 2, &texel, 2);
            }
        }
    }
    texture->UnlockRect(0);
    return true;
}
