#pragma once
// CVMaterial: what everything is drawn with, one pooled Direct3D material and its textures in stage
// order. Materials, their textures and their Direct3D materials are created, shared and destroyed by
// the material manager only; a material holds one reference on each of them.
//
// Material record (little-endian): float32 version 1.1 or 1.2; uint8 embedded; uint32 texture
// count; uint8 has material [17 float32: Diffuse rgba, Ambient rgba, Specular rgba, Emissive rgba,
// Power; int32 unique (1.2)]; then per slot uint8 present and, when present, a texture record
// (embedded) or a stream-string file name [int32 unique (1.2)].

#include <cstdint> // Required for: uint32_t, int32_t
#include <vector>  // Required for: std::vector

#include "foundation/CVObject.h" // Required for: CVObject
#include "platform/gfx/Gfx.h"    // Required for: gfx::Material

class CVFileInMemory;
class CVTexture;

class CVMaterial : public CVObject
{
public:
    static constexpr uint32_t kMaxAddedTextures = 2; // AddTexture's limit; records carry no limit

    // Takes no references: the manager does.
    CVMaterial(gfx::Material* d3dMaterial, CVTexture* texture);
    ~CVMaterial() override = default; // frees the vector's storage only

    bool AddTexture(CVTexture* texture); // false when two are held already
    void SetD3DMaterial(gfx::Material* material) { d3dMaterial = material; }
    CVTexture* GetTexture(int i) const;      // null beyond the entries
    const char* GetTextureName(int i) const; // null beyond the entries and for an empty slot

    // Sets the Direct3D material and the textures of stages 0 .. textureCount − 1 through the caches:
    // only what differs from the last binding reaches the device. Later stages stay as they are.
    void Apply();
    // All 17 floats equal exactly, the same texture count and the very same texture pointers.
    bool IsEqual(const CVMaterial& other) const;
    // Reads a material record, taking its Direct3D material and textures from the manager. False for a
    // wrong version, a damaged record or a texture that yields none; what was taken so far stays in the
    // material for the caller to give back.
    bool LoadMaterial(CVFileInMemory& stream);

    // Gives back one reference on each texture and on the Direct3D material; returns the new refCount.
    int ReleaseResources();
    // Warns when still referred; d3dMaterial becomes null and textureCount 0 (the entries stay).
    void Release();

    std::vector<CVTexture*> textures;     // stage order; an entry may be null (an empty slot)
    uint32_t textureCount = 0;            // equals textures.size() except while a record is read
    gfx::Material* d3dMaterial = nullptr; // the pooled copy; null only after Release()
    int32_t refCount = 0;

    // The pooled Direct3D material last set on the device; compared by pointer.
    static gfx::Material* s_pCurrentD3DMaterial;
};

// The 17 floats compared exactly, no tolerance.
bool SameD3DMaterial(const gfx::Material& a, const gfx::Material& b);
