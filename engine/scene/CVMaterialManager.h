#pragma once
// CVMaterialManager: the only creator and owner of materials, textures and the pooled Direct3D
// materials they point to, and it shares all three: textures by file name (letter case ignored)
// unless unique, Direct3D materials by their 17 floats unless unique, materials when they use the
// very same pooled objects and none of them is unique. Every hand-out takes one reference, every
// release gives one back, the last release destroys. It also owns the texture library, applies
// materials through a cache of the current one and holds the default material.
//
// Textures live in the managed pool and materials are plain values, so a device loss leaves the
// manager nothing to release or restore.

#include <cstdint> // Required for: uint32_t, int32_t
#include <map>     // Required for: std::map
#include <vector>  // Required for: std::vector

#include "foundation/CVObject.h" // Required for: CVObject
#include "platform/gfx/Gfx.h"    // Required for: gfx::Material, gfx::Texture

class CVFileInMemory;
class CVFileLib;
class CVMaterial;
class CVTexture;

class CVMaterialManager : public CVObject
{
public:
    CVMaterialManager() = default;
    // Release() normally has emptied everything. Whatever a run left behind without it is freed
    // here as plain memory, without log lines and without calls into the graphics layer, which may
    // already be gone when the program's globals are destroyed.
    ~CVMaterialManager() override;
    CVMaterialManager(const CVMaterialManager&) = delete;
    CVMaterialManager& operator=(const CVMaterialManager&) = delete;

    // Closes the library held; for a name, opens that file as the new one. An empty or unreadable
    // library reports a load failure (event 3, code 1) and stays in use, filling itself from disk.
    void LoadTextureLibrary(const char* fileName);

    // Never null: a texture that cannot be loaded is one without Direct3D texture and name.
    CVTexture* AddTexture(const char* fileName, uint32_t format, int unique);
    // Adopts `texture` (without adding a reference) unless a stored texture has that name; then the
    // stored one is handed out and `texture` is left alone.
    CVTexture* AddTextureFromD3DTexture(gfx::Texture* texture, const char* name, int unique);
    // Reads a texture record and shares or stores it. Null when the record cannot be read.
    CVTexture* LoadTexture(CVFileInMemory& stream);
    void ReleaseTexture(CVTexture* texture); // ignored for a texture not held (also null)

    // The shared or new pooled copy of `material` (null: the default Direct3D material).
    gfx::Material* AddD3DMaterial(const gfx::Material* material, int unique);
    void SetUniqueD3DMaterial(gfx::Material* material, int unique);
    int IsUniqueD3DMaterial(gfx::Material* material);
    void AddRefD3DMaterial(gfx::Material* material);
    void ReleaseD3DMaterial(gfx::Material* material); // ignored for a copy not held (also null)

    // Never null.
    CVMaterial* AddMaterial(const gfx::Material* material, const char* textureFile, uint32_t format,
                            int uniqueMaterial, int uniqueTexture);
    CVMaterial* AddMaterialFromD3DTexture(const gfx::Material* material, gfx::Texture* texture,
                                          const char* textureName, int uniqueMaterial, int uniqueTexture);
    // Null when the record cannot be read; what it had taken is given back. SetMaterial and
    // ReleaseMaterial accept null.
    CVMaterial* LoadMaterial(CVFileInMemory& stream);
    // The stored material the candidate may share, with its refCount raised, or null.
    CVMaterial* FindSharedMaterial(const CVMaterial& candidate);
    void ReleaseMaterial(CVMaterial* material); // ignored for a material not held (also null)

    // Applies `material` (null: the default material) unless it is the current one.
    void SetMaterial(CVMaterial* material);
    void CreateDefaultMaterial();
    // Destroys everything left, with one warning per object still referred, and closes the library.
    void Release();
    void InvalidateDeviceObjects() {} // nothing to release: managed pool

    // The Direct3D material given when a caller passes none: white Diffuse and Ambient.
    static const gfx::Material kDefaultD3DMaterial;

    CVMaterial* currentMaterial = nullptr;    // last passed to SetMaterial (null: the default, or none yet)
    bool currentMaterialUnknown = false;      // the current material was destroyed: the next request applies
    std::vector<CVMaterial*> materials;       // in order of creation
    std::vector<gfx::Material*> d3dMaterials; // pooled copies, owned, in order of creation
    std::vector<CVTexture*> textures;         // in order of creation
    CVMaterial* defaultMaterial = nullptr;
    CVFileLib* textureLibrary = nullptr; // owned; null when none is open
    std::map<gfx::Material*, int32_t> uniqueMap;
    std::map<gfx::Material*, int32_t> refCountMap;

private:
    CVTexture* FindSharedTexture(const char* name);
    CVMaterial* StoreOrShare(CVMaterial& candidate);
    void DestroyTexture(CVTexture* texture);
    void DestroyMaterial(CVMaterial* material);
};

extern CVMaterialManager g_MaterialManager;
