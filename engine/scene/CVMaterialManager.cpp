// CVMaterialManager: the pools of textures, Direct3D materials and materials, their sharing and
// reference counts, the texture library and the default material.

#include "engine/scene/CVMaterialManager.h"

#include <algorithm> // Required for: std::find
#include <cstdint>   // Required for: intptr_t
#include <cstdio>    // Required for: std::snprintf

#include "engine/core/CVApplication.h" // Required for: g_pApplication
#include "engine/core/EVEngineEvent.h" // Required for: g_EngineError, EE_ERROR
#include "engine/scene/CVMaterial.h"   // Required for: CVMaterial
#include "engine/scene/CVTexture.h"    // Required for: CVTexture
#include "foundation/CVFileLib.h"      // Required for: CVFileLib
#include "foundation/CVLog.h"          // Required for: g_EngineLog
#include "foundation/LevelPath.h"      // Required for: RefusesLevelPath
#include "foundation/NameCompare.h"    // Required for: SameNameIgnoringCase
#include "platform/os/File.h"          // Required for: os::OpenFile

const gfx::Material CVMaterialManager::kDefaultD3DMaterial = {{1.0f, 1.0f, 1.0f, 1.0f},
                                                              {1.0f, 1.0f, 1.0f, 1.0f},
                                                              {0.0f, 0.0f, 0.0f, 0.0f},
                                                              {0.0f, 0.0f, 0.0f, 0.0f},
                                                              0.0f};

namespace
{
template <typename T> bool Holds(const std::vector<T*>& list, const T* item)
{
    return item && std::find(list.begin(), list.end(), item) != list.end();
}

template <typename T> void Remove(std::vector<T*>& list, const T* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}
} // namespace

CVMaterialManager::~CVMaterialManager()
{
    for (CVTexture* texture : textures)
    {
        delete[] texture->fileName;
        delete texture;
    }
    for (gfx::Material* copy : d3dMaterials)
        delete copy;
    for (CVMaterial* material : materials)
        delete material;
    delete textureLibrary;
}

void CVMaterialManager::LoadTextureLibrary(const char* fileName)
{
    if (textureLibrary)
    {
        textureLibrary->Clear();
        delete textureLibrary;
        textureLibrary = nullptr;
    }
    if (!fileName)
        return;
    textureLibrary = new CVFileLib;
    if (!textureLibrary->Open(fileName))
        if (FILE* existing = os::OpenFile(fileName, "rb"))
        {
            // An empty file holds nothing to protect: like a missing one, the library fills it.
            const bool empty = std::fgetc(existing) == EOF && !std::ferror(existing);
            std::fclose(existing);
            if (!empty)
            {
                // The file is there but damaged: taking a texture in would save a new library
                // over it, so textures load from disk only and the file stays as it is.
                g_EngineLog.Printf("WARNUNG in CVMaterialManager::LoadTextureLibrary(): %s ist beschaedigt "
                                   "und bleibt unveraendert",
                                   fileName);
                delete textureLibrary;
                textureLibrary = nullptr;
            }
        }
    if (!textureLibrary || textureLibrary->GetFileCount() == 0)
    {
        g_EngineError.code = 1;
        std::snprintf(g_EngineError.text, sizeof(g_EngineError.text),
                      "FEHLER in CVMaterialManager::LoadTextureLibrary() beim Laden von %s", fileName);
        g_EngineLog.Print(g_EngineError.text);
        if (g_pApplication)
            g_pApplication->OnEvent(EE_ERROR, &g_EngineError);
    }
}

CVTexture* CVMaterialManager::FindSharedTexture(const char* name)
{
    for (CVTexture* texture : textures)
        if (!texture->unique && foundation::SameNameIgnoringCase(texture->fileName, name))
            return texture;
    return nullptr;
}

CVTexture* CVMaterialManager::AddTexture(const char* fileName, uint32_t format, int unique)
{
    if (!unique && fileName)
        if (CVTexture* shared = FindSharedTexture(fileName))
        {
            ++shared->refCount;
            return shared;
        }
    CVTexture* texture = new CVTexture;
    // A name from a level file that leads out of the game folder is treated as a missing file.
    if (fileName && !RefusesLevelPath(fileName, "CVMaterialManager::AddTexture"))
        texture->LoadFromFile(fileName, format, textureLibrary);
    texture->unique = unique;
    texture->refCount = 1;
    textures.push_back(texture);
    return texture;
}

CVTexture* CVMaterialManager::AddTextureFromD3DTexture(gfx::Texture* d3dTexture, const char* name, int unique)
{
    if (name)
        if (CVTexture* shared = FindSharedTexture(name))
        {
            ++shared->refCount;
            return shared;
        }
    CVTexture* texture = new CVTexture;
    texture->texture = d3dTexture;
    texture->SetName(name);
    texture->unique = unique;
    texture->refCount = 1;
    textures.push_back(texture);
    return texture;
}

CVTexture* CVMaterialManager::LoadTexture(CVFileInMemory& stream)
{
    CVTexture read;
    if (!read.LoadFromFile(stream))
    {
        // The stream no longer stands on a field boundary: nothing of this record can be used.
        read.Release();
        return nullptr;
    }
    if (read.fileName)
        if (CVTexture* shared = FindSharedTexture(read.fileName))
        {
            read.Release();
            ++shared->refCount;
            return shared;
        }
    CVTexture* texture = new CVTexture;
    texture->texture = read.texture;
    texture->unique = read.unique;
    texture->fileName = read.fileName;
    read.texture = nullptr;
    read.fileName = nullptr;
    texture->refCount = 1;
    textures.push_back(texture);
    return texture;
}

void CVMaterialManager::DestroyTexture(CVTexture* texture)
{
    CVTexture::ForgetTexture(texture); // unbound before its Direct3D texture goes
    texture->Release();
    Remove(textures, texture);
    delete texture;
}

void CVMaterialManager::ReleaseTexture(CVTexture* texture)
{
    if (!Holds(textures, texture))
        return;
    if (--texture->refCount <= 0)
        DestroyTexture(texture);
}

gfx::Material* CVMaterialManager::AddD3DMaterial(const gfx::Material* material, int unique)
{
    const gfx::Material working = material ? *material : kDefaultD3DMaterial;
    if (!unique)
        for (gfx::Material* stored : d3dMaterials)
            if (SameD3DMaterial(*stored, working) && !IsUniqueD3DMaterial(stored))
            {
                AddRefD3DMaterial(stored);
                return stored;
            }
    gfx::Material* copy = new gfx::Material(working);
    d3dMaterials.push_back(copy);
    SetUniqueD3DMaterial(copy, unique);
    AddRefD3DMaterial(copy);
    return copy;
}

void CVMaterialManager::SetUniqueD3DMaterial(gfx::Material* material, int unique)
{
    if (uniqueMap.count(material))
    {
        g_EngineLog.Printf("WARNUNG in %s: material schon in Unique-Map!",
                           "CVMaterialManager::SetUniqueD3DMaterial");
        return;
    }
    uniqueMap[material] = unique;
}

int CVMaterialManager::IsUniqueD3DMaterial(gfx::Material* material)
{
    auto it = uniqueMap.find(material);
    if (it == uniqueMap.end())
    {
        g_EngineLog.Printf("FEHLER in %s: material nicht in map!", "CVMaterialManager::IsUniqueD3DMaterial");
        return 0;
    }
    return it->second;
}

void CVMaterialManager::AddRefD3DMaterial(gfx::Material* material)
{
    ++refCountMap[material];
}

void CVMaterialManager::ReleaseD3DMaterial(gfx::Material* material)
{
    if (!Holds(d3dMaterials, material))
        return;
    auto it = refCountMap.find(material);
    if (it != refCountMap.end() && --it->second > 0)
        return;
    refCountMap.erase(material);
    uniqueMap.erase(material);
    Remove(d3dMaterials, material);
    // A later copy at the same address must not pass for the one on the device.
    if (CVMaterial::s_pCurrentD3DMaterial == material)
        CVMaterial::s_pCurrentD3DMaterial = nullptr;
    delete material;
}

CVMaterial* CVMaterialManager::FindSharedMaterial(const CVMaterial& candidate)
{
    if (IsUniqueD3DMaterial(candidate.d3dMaterial))
        return nullptr;
    for (const CVTexture* texture : candidate.textures)
        if (texture && texture->unique)
            return nullptr;
    for (CVMaterial* stored : materials)
    {
        if (!stored->IsEqual(candidate))
            continue;
        bool uniqueTexture = false;
        for (const CVTexture* texture : stored->textures)
            uniqueTexture = uniqueTexture || (texture && texture->unique);
        if (uniqueTexture || IsUniqueD3DMaterial(stored->d3dMaterial))
            continue;
        ++stored->refCount;
        return stored;
    }
    return nullptr;
}

CVMaterial* CVMaterialManager::StoreOrShare(CVMaterial& candidate)
{
    if (CVMaterial* shared = FindSharedMaterial(candidate))
        return shared; // the references the candidate took now belong to the new holder
    CVMaterial* material = new CVMaterial(candidate.d3dMaterial, nullptr);
    material->textures = candidate.textures;
    material->textureCount = candidate.textureCount;
    material->refCount = 1;
    materials.push_back(material);
    return material;
}

CVMaterial* CVMaterialManager::AddMaterial(const gfx::Material* material, const char* textureFile,
                                           uint32_t format, int uniqueMaterial, int uniqueTexture)
{
    CVMaterial candidate(nullptr, nullptr);
    candidate.AddTexture(AddTexture(textureFile, format, uniqueTexture));
    candidate.SetD3DMaterial(AddD3DMaterial(material, uniqueMaterial));
    return StoreOrShare(candidate);
}

CVMaterial* CVMaterialManager::AddMaterialFromD3DTexture(const gfx::Material* material, gfx::Texture* texture,
                                                         const char* textureName, int uniqueMaterial,
                                                         int uniqueTexture)
{
    CVMaterial candidate(nullptr, nullptr);
    candidate.AddTexture(AddTextureFromD3DTexture(texture, textureName, uniqueTexture));
    candidate.SetD3DMaterial(AddD3DMaterial(material, uniqueMaterial));
    return StoreOrShare(candidate);
}

CVMaterial* CVMaterialManager::LoadMaterial(CVFileInMemory& stream)
{
    CVMaterial candidate(nullptr, nullptr);
    if (!candidate.LoadMaterial(stream))
    {
        // Give back what the record had taken before it failed; the caller draws with the default.
        for (CVTexture* texture : candidate.textures)
            ReleaseTexture(texture);
        ReleaseD3DMaterial(candidate.d3dMaterial);
        return nullptr;
    }
    return StoreOrShare(candidate);
}

void CVMaterialManager::DestroyMaterial(CVMaterial* material)
{
    material->Release();
    Remove(materials, material);
    // A later material at the same address must not pass for the current or the default one. Null
    // would claim that the default material is applied, while the device still holds this one's
    // colours and textures: the current material becomes unknown, so any next request applies.
    if (currentMaterial == material)
    {
        currentMaterial = nullptr;
        currentMaterialUnknown = true;
    }
    if (defaultMaterial == material)
        defaultMaterial = nullptr;
    delete material;
}

void CVMaterialManager::ReleaseMaterial(CVMaterial* material)
{
    if (!Holds(materials, material))
        return;
    if (material->ReleaseResources() > 0)
        return;
    DestroyMaterial(material);
}

void CVMaterialManager::SetMaterial(CVMaterial* material)
{
    if (material == currentMaterial && !currentMaterialUnknown)
        return;
    CVMaterial* applied = material ? material : defaultMaterial;
    if (applied)
        applied->Apply();
    currentMaterial = material;
    currentMaterialUnknown = !applied; // without a default nothing reached the device
}

void CVMaterialManager::CreateDefaultMaterial()
{
    defaultMaterial = AddMaterial(nullptr, nullptr, gfx::Format::Unknown, 0, 0);
    currentMaterial = nullptr;
    defaultMaterial->Apply();
    currentMaterial = defaultMaterial;
    currentMaterialUnknown = false;
}

void CVMaterialManager::Release()
{
    ReleaseMaterial(defaultMaterial);
    currentMaterial = nullptr;

    while (!textures.empty())
        DestroyTexture(textures.front());

    while (!d3dMaterials.empty())
    {
        gfx::Material* copy = d3dMaterials.front();
        auto it = refCountMap.find(copy);
        if (it != refCountMap.end())
        {
            if (it->second > 0)
                g_EngineLog.Printf(
                    "WARN in %s: D3DMaterial %lld still referred %i times!", "CVMaterialManager::Release",
                    static_cast<long long>(reinterpret_cast<intptr_t>(copy)), static_cast<int>(it->second));
            refCountMap.erase(it);
        }
        if (CVMaterial::s_pCurrentD3DMaterial == copy)
            CVMaterial::s_pCurrentD3DMaterial = nullptr;
        d3dMaterials.erase(d3dMaterials.begin());
        delete copy;
    }

    while (!materials.empty())
        DestroyMaterial(materials.front());

    uniqueMap.clear();
    refCountMap.clear();
    LoadTextureLibrary(nullptr);
}
