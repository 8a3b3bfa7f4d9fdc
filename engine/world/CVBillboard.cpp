// CVBillboard: the camera-facing quad and the orientation all billboards share.

#include "engine/world/CVBillboard.h"

#include <cstring> // Required for: std::memcpy

#include "engine/core/CVCamera.h"            // Required for: g_pCamera
#include "engine/core/CVEngineGlobals.h"     // Required for: g_pD3DDevice
#include "engine/scene/CVMaterialManager.h"  // Required for: g_MaterialManager
#include "engine/world/CVTextureAnimation.h" // Required for: CVTextureAnimation
#include "foundation/CVLog.h"                // Required for: g_EngineLog

// Shared by every billboard: SetupBillboardMatrix writes its rotation once per frame, and each
// Render overwrites only the translation row before setting it as the world transform.
math::Matrix CVBillboard::s_BillboardMatrix = {};

int CVBillboard::Init(float width, float height, const char* textureFile, const gfx::Material* d3dMaterial)
{
    // A second Init gives back the old buffer first. If creation then fails, vertexBuffer stays
    // null and the old material is kept, because the return comes before the material is swapped.
    if (vertexBuffer)
        vertexBuffer->Release();
    vertexBuffer = nullptr;
    if (!g_pD3DDevice ||
        gfx::Failed(g_pD3DDevice->CreateVertexBuffer(kBufferBytes, gfx::Usage::WriteOnly, kFVF,
                                                     gfx::Pool::Managed, &vertexBuffer, nullptr)))
    {
        vertexBuffer = nullptr;
        g_EngineLog.Print("FEHLER in CVBillboard::Init(): konnte VB nicht erstellen");
        return 0;
    }

    void* data = nullptr;
    if (gfx::Succeeded(vertexBuffer->Lock(0, 0, &data, 0)) && data)
    {
        const float w = width / 2.0f;
        const float h = height / 2.0f;
        // Triangle-strip order is bottom-left, top-left, bottom-right, top-right, and v runs from
        // 1 at the bottom to 0 at the top. For example, width 4 and height 2 put the corners at x
        // ±2, y ±1.
        const SBillboardVertex quad[4] = {
            {{-w, -h, 0.0f}, 0xFFFFFFFF, 0.0f, 1.0f},
            {{-w, h, 0.0f}, 0xFFFFFFFF, 0.0f, 0.0f},
            {{w, -h, 0.0f}, 0xFFFFFFFF, 1.0f, 1.0f},
            {{w, h, 0.0f}, 0xFFFFFFFF, 1.0f, 0.0f},
        };
        std::memcpy(data, quad, sizeof quad);
        vertexBuffer->Unlock();
    }

    g_MaterialManager.ReleaseMaterial(material); // a billboard built twice gives its old one back
    material = g_MaterialManager.AddMaterial(d3dMaterial, textureFile, gfx::Format::Unknown, 0, 0);
    return 1;
}

void CVBillboard::Render()
{
    if (!visible)
        return;
    if (vertexBuffer && g_pD3DDevice)
    {
        // Only the translation row changes, so every billboard keeps the shared camera-facing
        // rotation and is centred at its own position.
        s_BillboardMatrix._41 = position.x;
        s_BillboardMatrix._42 = position.y;
        s_BillboardMatrix._43 = position.z;
        g_pD3DDevice->SetTransform(gfx::Transform::World, &s_BillboardMatrix);
        g_pD3DDevice->SetStreamSource(0, vertexBuffer, 0, sizeof(SBillboardVertex));
        g_pD3DDevice->SetFVF(kFVF);
        g_MaterialManager.SetMaterial(material);
    }
    // The animation advances even without a vertex buffer or device, so its pass count still grows
    // and the billboard can still hide itself.
    if (animation)
    {
        animation->Apply();
        if (vertexBuffer && g_pD3DDevice)
            g_pD3DDevice->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
        // Checked after the draw, so the frame that reaches maxLoops is still shown and hiding
        // takes effect from the next Render.
        if (animation->loops >= maxLoops)
            visible = 0;
    }
    else if (vertexBuffer && g_pD3DDevice)
    {
        g_pD3DDevice->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
    }
}

void CVBillboard::SetLoops(int loops)
{
    if (!animation)
        return;
    visible = loops != 0 ? 1 : 0;
    maxLoops = loops;
    // Both the animation's clock and its pass count restart, so the new limit counts passes from
    // zero.
    animation->time = 0.0f;
    animation->loops = 0;
}

void CVBillboard::Release()
{
    g_MaterialManager.ReleaseMaterial(material);
    material = nullptr;
    if (vertexBuffer)
        vertexBuffer->Release();
    vertexBuffer = nullptr;
    position = {0.0f, 0.0f, 0.0f};
}

void CVBillboard::SetupBillboardMatrix()
{
    if (!g_pCamera)
        return;
    // Transposing turns the view's rotation into its inverse, but it also moves the view
    // translation into _14, _24 and _34. Those are cleared so the matrix stays affine.
    math::MatrixTranspose(&s_BillboardMatrix, &g_pCamera->view);
    s_BillboardMatrix._14 = 0.0f;
    s_BillboardMatrix._24 = 0.0f;
    s_BillboardMatrix._34 = 0.0f;
    s_BillboardMatrix._44 = 1.0f;
}
