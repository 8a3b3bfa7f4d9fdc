#pragma once
// CVGuiObject: a text laid out from a GUI font, or an image (one textured rectangle), drawn flat over
// the 3D scene. Its quads live in plain memory, so they survive a device loss untouched; all objects
// share one dynamic vertex buffer, into which each copies its vertices just before its draw, and one
// index buffer holding the same two triangles for every quad. The live objects are drawn back to
// front from one static list ordered by depth.
//
// GUI vertices carry no normal: under the GUI pass's lighting they take the Ambient colour of their
// material times the light's ambient. Owners recolour an object through the Ambient colour of a
// unique Direct3D material.

#include <cstdint> // Required for: int32_t, uint16_t

#include "engine/gui/CVGuiElement.h" // Required for: CVGuiElement
#include "foundation/TDynArray.h"    // Required for: TDynArray
#include "platform/gfx/Gfx.h"        // Required for: gfx::VertexBuffer, gfx::IndexBuffer, gfx::Material
#include "platform/math/Math.h"      // Required for: math::Matrix

class CVGuiFont;

// One GUI vertex: position, colour, two texture coordinate sets (the second always 0).
struct SGuiVertex
{
    float x, y, z;
    gfx::Color colour;
    float u, v;
    float u2, v2;
};
static_assert(sizeof(SGuiVertex) == 32);

class CVGuiObject : public CVGuiElement
{
public:
    static constexpr uint32_t kFvf = gfx::Fvf::Xyz | gfx::Fvf::Diffuse | gfx::Fvf::Tex2; // 0x242

    CVGuiObject();
    // Frees what FreeArrays has not freed yet (an object that failed to become a text); it gives no
    // references back: that is FreeArrays' job.
    ~CVGuiObject() override;
    CVGuiObject(const CVGuiObject&) = delete;
    CVGuiObject& operator=(const CVGuiObject&) = delete;

    // An empty text for up to maxChars characters. useMatrix not 0: placed by the world matrix
    // S(scaleX, scaleY, 1) x T(x, y, z); 0: placed at (x, y, z) with scaleX as the character width
    // factor and scaleY as the line height. uniqueMaterial not 0: a Direct3D material of its own.
    // 0 when maxChars is below 1 (logged) or there is no font.
    int CreateAsText(float x, float y, float scaleX, float scaleY, int maxChars, CVGuiFont* font, float z,
                     int useMatrix, int uniqueMaterial);
    // The texture rectangle (uLeft, vTop)-(uRight, vBottom) drawn on the screen rectangle at (x, y) of
    // the given size. No texture file: nothing on stage 0; material null: the default one. Returns 1.
    int CreateAsRect(float x, float y, float width, float height, float uLeft, float vTop, float uRight,
                     float vBottom, const char* textureFile, const gfx::Material* material, float z,
                     gfx::Color colour, int uniqueMaterial);
    // Lays the text out; null counts as empty. Characters beyond the capacity are dropped.
    void SetText(const char* text);

    void CreateBuffers();   // grows the shared buffers to this object's capacity
    void AddToRenderList(); // at its depth, after those of equal depth
    void Render();          // nothing while hidden or empty
    // Gives back the material and the font, frees the vertices, indices and world matrix.
    void FreeArrays();
    // Leaves the render list, then FreeArrays; the last object out releases the index buffer.
    void Release();

    float Depth() const; // world._43 + position z: the render list's key

    static void RenderAll();               // binds the shared buffers, then draws the list in order
    static void InvalidateDeviceObjects(); // releases the vertex buffer (default pool); keeps its size
    static void RestoreLostDevice();       // creates it again with the recorded size
    static void ReleaseStatics();          // both buffers and the render list, at shutdown

    uint16_t* indices = nullptr;        // an image's own six indices; kept, never drawn from
    SGuiVertex* vertices = nullptr;     // capacity × 4, malloc'd
    int32_t capacity = 0;               // quads: a text's characters, 1 for an image
    math::Matrix* world = nullptr;      // owned
    math::Vector3 position = {0, 0, 0}; // where a placed text starts; 0 for matrix texts and images
    float scaleX = 0;                   // a placed text's character width factor
    float scaleY = 0;                   // a placed text's line height
    int32_t visible = 1;

    static TDynArray<CVGuiObject*> s_RenderList; // every live object, farthest first
    static gfx::VertexBuffer* s_pVertexBuffer;   // dynamic, write-only, default pool; null until made
    static int32_t s_nVertexCapacity;            // in vertices
    static gfx::IndexBuffer* s_pIndexBuffer;     // write-only, managed pool
    static int32_t s_nIndexCapacity;             // in indices
};
