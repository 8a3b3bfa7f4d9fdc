#pragma once
// CVBillboard: a textured quad that always faces the camera. All billboards share one orientation,
// the inverse of the view rotation, set once per frame; each only writes its centre into it. With a
// texture animation the billboard shows it `maxLoops` complete passes and then hides itself.
//
// Billboard vertex (24 bytes, FVF 0x142): position x, y, z; colour; texture u, v.

#include <cstdint> // Required for: int32_t, uint32_t

#include "foundation/CVObject.h" // Required for: CVObject
#include "platform/gfx/Gfx.h"    // Required for: gfx::VertexBuffer, gfx::Material, gfx::Fvf
#include "platform/math/Math.h"  // Required for: math::Matrix, math::Vector3

class CVMaterial;
class CVTextureAnimation;

struct SBillboardVertex
{
    math::Vector3 position;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SBillboardVertex) == 24);

class CVBillboard : public CVObject
{
public:
    static constexpr uint32_t kFVF = gfx::Fvf::Xyz | gfx::Fvf::Diffuse | gfx::Fvf::Tex1; // 0x142
    static constexpr uint32_t kBufferBytes = 4 * sizeof(SBillboardVertex);               // 96

    CVBillboard() = default;
    ~CVBillboard() override = default; // frees nothing: owners call Release first
    CVBillboard(const CVBillboard&) = delete;
    CVBillboard& operator=(const CVBillboard&) = delete;

    // A width × height quad in its own x-y plane around its centre, and its material (no texture
    // file: none). 1 on success; 0 with a log line when the vertex buffer cannot be made.
    int Init(float width, float height, const char* textureFile, const gfx::Material* material);
    // Draws the quad at `position` facing the camera; with an animation, applies it and hides the
    // billboard once it has played maxLoops passes. Without a vertex buffer only the animation runs.
    void Render();
    // Without an animation nothing. Otherwise shows `loops` passes from the start (0 hides at once).
    void SetLoops(int loops);
    void SetTextureAnimation(CVTextureAnimation* newAnimation) { animation = newAnimation; }
    // Gives back the material and the vertex buffer; position (0, 0, 0). The animation stays.
    void Release();

    // The transpose of the camera's view matrix without its translation: called once per frame
    // before the scene is drawn.
    static void SetupBillboardMatrix();

    gfx::VertexBuffer* vertexBuffer = nullptr; // managed pool, four vertices of a triangle strip
    math::Vector3 position{0.0f, 0.0f, 0.0f};  // the centre, world coordinates
    CVMaterial* material = nullptr;            // one reference
    CVTextureAnimation* animation = nullptr;   // not owned
    int32_t maxLoops = -1;                     // complete passes shown
    int32_t visible = 1;

    static math::Matrix s_BillboardMatrix;
};
