#pragma once
// CVWaterManager: a set of flat water quads drawn with one indexed call from managed buffers.
// The whole surface moves through the world matrix, whose height bobs as
// baseHeight + amplitude * sin(phase), the phase advancing by frame time * speed.
//
// A terrain owns at most one terrain-wide water (20 x 20 quads of 768 units that follow the
// camera) and one page water per page, whose quads come from the terrain file. g_pWaterHeight
// points at the terrain-wide water's animated height while one exists, else at g_fWaterLevel.

#include <cstdint> // Required for: uint8_t
#include <vector>  // Required for: std::vector

#include "foundation/CVObject.h" // Required for: CVObject
#include "platform/gfx/Gfx.h"    // Required for: gfx::VertexBuffer, gfx::IndexBuffer
#include "platform/math/Math.h"  // Required for: math::Matrix, math::Vector3

class CVFileInMemory;
class CVMaterial;
class CVWaterPatch;

// The terrain's water level, from its file and rescaled with it; what points off the terrain get.
extern float g_fWaterLevel;
// The current height of the water surface: g_fWaterLevel, or the terrain-wide water's animated
// height while one exists. Never null.
extern float* g_pWaterHeight;

// The water height at (x, z). Every water surface is flat, so this is *g_pWaterHeight wherever
// it is asked; the shadow fitting of the terrain and of the world tree both ask here per corner,
// so the two always agree.
float GetWaterHeightAt(float x, float z);

class CVWaterManager : public CVObject
{
public:
    static constexpr uint32_t kFVF = 0x242; // Xyz | Diffuse | Tex2
    static constexpr int kIndicesPerPatch = 6;
    // The terrain-wide water: quads of kWideQuadSize from -kWideExtent to kWideExtent.
    static constexpr float kWideQuadSize = 768.0f;
    static constexpr float kWideExtent = 7680.0f;

    CVWaterManager();           // identity world, no bobbing, opaque, no material, buffers or patches
    ~CVWaterManager() override; // frees the patch list's storage only; owners call Release first

    // Gives the material back, deletes every patch, releases both buffers; counts 0.
    void Release();

    // A new quad between the corners (see CVWaterPatch), appended and owned.
    CVWaterPatch* CreateWaterPatch(math::Vector3 corner1, math::Vector3 corner2);
    // Reads a water-patch record into a new quad; null (with a log line) when it is refused.
    CVWaterPatch* AddWaterPatch(CVFileInMemory& stream);

    // Sets the bobbing and creates the buffers for patchCount quads (none for 0). The vertex
    // buffer starts empty; AddPatchToBuffer fills it slot by slot.
    void InitBuffers(float amplitude, float speed);
    // Copies the quad into the next free slot; returns the new slotCount. A quad that finds no
    // buffer or no free slot is not copied (log line) and slotCount is returned unchanged.
    int AddPatchToBuffer(CVWaterPatch* patch);

    void SetScale(float x, float y, float z); // world._11, _22, _33
    void SetPosition(float x, float z);       // world._41, _43; the height is the animation's
    // Loads the texture in A8R8G8B8 and sets every texel's alpha to `alpha`; translucent unless
    // alpha is 255.
    void SetTexture(const char* file, uint8_t alpha);

    // Height from the current phase, then the phase advances by the frame time; draws the quads
    // in the buffer (the caller has turned lighting off).
    void Render();

    math::Matrix world;     // scale on the diagonal, position in _41/_43, current height in _42
    float speed = 0.0f;     // phase advance per second
    float amplitude = 0.0f; // bobbing above and below baseHeight
    float phase = 0.0f;     // radians, never wrapped
    float baseHeight = 0.0f;
    uint8_t translucent = 0;                   // drawn with alpha blending
    CVMaterial* material = nullptr;            // one material-manager reference
    gfx::VertexBuffer* vertexBuffer = nullptr; // managed: patchCount slots of 128 bytes
    gfx::IndexBuffer* indexBuffer = nullptr;   // managed: 6 16-bit indices per patch
    int slotCount = 0;                         // quads copied into the buffer; the ones drawn
    std::vector<CVWaterPatch*> patchList;      // owned, in creation order
    int patchCount = 0;                        // sizes the buffers
};
