// CVShadow: footprint, per-frame corners, the shared dynamic buffer and the one draw pass of all
// blob shadows.

#include "engine/scene/CVShadow.h"

#include <cstring> // Required for: memcpy

#include "engine/collision/CVOrientedBox.h"    // Required for: CVOrientedBox::localBox
#include "engine/collision/CVTriangleTree.h"   // Required for: CVTriangleTree::box
#include "engine/core/CVEngineGlobals.h"       // Required for: g_pD3DDevice, g_ZBufferType
#include "engine/scene/CV3DObject.h"           // Required for: CV3DObject
#include "engine/scene/CVMaterialManager.h"    // Required for: g_MaterialManager
#include "engine/scene/CVMesh.h"               // Required for: CVMesh
#include "engine/world/CVEnvironmentManager.h" // Required for: g_IdentityMatrix
#include "foundation/CVLog.h"                  // Required for: g_EngineLog

gfx::VertexBuffer* CVShadow::s_pVertexBuffer = nullptr;
int CVShadow::s_nShadowCount = 0;
int CVShadow::s_nQueued = 0;
CVMaterial** CVShadow::s_ppMaterialQueue = nullptr;
void* CVShadow::s_pLockedData = nullptr;
SShadowVertex CVShadow::s_VertexTemplate[kCornerCount] = {};
int CVShadow::s_nGeneration = 0;
int CVShadow::s_nBufferShadows = 0;
int CVShadow::s_nQueueSize = 0;

namespace
{
// Texture coordinates of the fan: centre, the four corners, the first corner again.
constexpr float kFanUV[CVShadow::kCornerCount][2] = {{0.5f, 0.5f}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};

void ResizeQueue(CVMaterial**& queue, int& size, int newSize)
{
    // The entries are rewritten every frame: none needs to survive.
    delete[] queue;
    queue = newSize > 0 ? new CVMaterial*[newSize]() : nullptr;
    size = newSize > 0 ? newSize : 0;
}
} // namespace

CVShadow::CVShadow()
{
    for (int i = 0; i < kCornerCount; ++i)
    {
        s_VertexTemplate[i].position = math::Vector3(0, 0, 0);
        s_VertexTemplate[i].u = kFanUV[i][0];
        s_VertexTemplate[i].v = kFanUV[i][1];
    }
}

void CVShadow::CreateBuffer(const char* reporter)
{
    s_nBufferShadows = 0;
    if (s_nShadowCount <= 0)
        return;
    const uint32_t length = static_cast<uint32_t>(s_nShadowCount) * kShadowBytes;
    gfx::VertexBuffer* buffer = nullptr;
    const gfx::HResult hr =
        g_pD3DDevice ? g_pD3DDevice->CreateVertexBuffer(length, gfx::Usage::Dynamic | gfx::Usage::WriteOnly,
                                                        kFVF, gfx::Pool::Default, &buffer, nullptr)
                     : gfx::Result::InvalidCall;
    if (gfx::Failed(hr) || !buffer)
    {
        g_EngineLog.Printf("FEHLER in %s beim erstellen des VB mit größe %i", reporter,
                           static_cast<int>(length));
        return;
    }
    s_pVertexBuffer = buffer;
    s_nBufferShadows = s_nShadowCount;
}

void CVShadow::FreeBuffer()
{
    if (s_pVertexBuffer)
        s_pVertexBuffer->Release();
    s_pVertexBuffer = nullptr;
    s_nBufferShadows = 0;
}

void CVShadow::Init(CV3DObject* newOwner, CVFileInMemory& stream)
{
    material = g_MaterialManager.LoadMaterial(stream);

    // The rectangle lies in the owner's x-z plane at the height of its mesh box's centre.
    owner = newOwner;
    ownerMatrix = newOwner ? &newOwner->worldMatrix : nullptr;
    math::Vector3 c(0, 0, 0), e(0, 0, 0);
    CVTriangleTree* tree = newOwner && newOwner->mesh ? newOwner->mesh->GetTriangleTree() : nullptr;
    if (tree && tree->box)
    {
        c = tree->box->localBox.center;
        e = tree->box->localBox.halfExtents;
    }
    footprint[0] = c;
    footprint[1] = math::Vector3(c.x - e.x, c.y, c.z + e.z);
    footprint[2] = math::Vector3(c.x + e.x, c.y, c.z + e.z);
    footprint[3] = math::Vector3(c.x + e.x, c.y, c.z - e.z);
    footprint[4] = math::Vector3(c.x - e.x, c.y, c.z - e.z);
    footprint[5] = footprint[1];

    ++s_nShadowCount;
    generation = s_nGeneration;
    FreeBuffer();
    CreateBuffer("CVShadow::Init()");
    if (!s_pVertexBuffer)
        return; // not listed; still counted until its Release
    ResizeQueue(s_ppMaterialQueue, s_nQueueSize, s_nShadowCount);
    DynArrayInsertAfter(g_ShadowList.data, g_ShadowList.count, g_ShadowList.count - 1, this);
    ++g_ShadowList.count;
}

void CVShadow::Update()
{
    visible = owner ? owner->show : 0;
    if (visible == 0 || !ownerMatrix || !*ownerMatrix)
        return;
    math::Vec3TransformCoordArray(worldCorners, sizeof(math::Vector3), footprint, sizeof(math::Vector3),
                                  *ownerMatrix, kCornerCount);
}

void CVShadow::Render()
{
    if (visible == 0 || !s_pLockedData)
        return;
    // Room for every counted shadow, but never write past what the buffer and the queue hold.
    if (s_nQueued >= s_nBufferShadows || s_nQueued >= s_nQueueSize)
        return;
    for (int i = 0; i < kCornerCount; ++i)
        s_VertexTemplate[i].position = worldCorners[i];
    std::memcpy(static_cast<char*>(s_pLockedData) + static_cast<size_t>(s_nQueued) * kShadowBytes,
                s_VertexTemplate, kShadowBytes);
    s_ppMaterialQueue[s_nQueued] = material;
    ++s_nQueued;
}

void CVShadow::Release()
{
    const bool counted = generation >= 0 && generation == s_nGeneration;
    generation = -1;
    g_MaterialManager.ReleaseMaterial(material);
    material = nullptr;
    if (counted)
    {
        --s_nShadowCount;
        ResizeQueue(s_ppMaterialQueue, s_nQueueSize, s_nShadowCount);
        s_nQueued = 0;
        FreeBuffer();
        RestoreLostDevice();
        if (s_nShadowCount <= 0)
            ReleaseAll();
    }
    g_ShadowList.Remove(this); // one that never joined is not found
}

void CVShadow::FillSharedBuffer()
{
    // Emptied first: a frame whose buffer is missing or cannot be locked draws no shadow, not
    // the previous frame's.
    s_nQueued = 0;
    if (s_nShadowCount <= 0 || !s_pVertexBuffer)
        return;
    void* data = nullptr;
    if (gfx::Failed(s_pVertexBuffer->Lock(0, 0, &data, gfx::Lock::Discard)) || !data)
        return;
    s_pLockedData = data;
    for (int i = 0; i < g_ShadowList.count; ++i)
        g_ShadowList.data[i]->Render();
    s_pVertexBuffer->Unlock();
    s_pLockedData = nullptr;
}

void CVShadow::RenderAll()
{
    if (s_nShadowCount <= 0 || s_nQueued <= 0 || !s_pVertexBuffer || !g_pD3DDevice)
        return;
    g_pD3DDevice->SetTransform(gfx::Transform::World, &g_IdentityMatrix);
    g_pD3DDevice->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
    g_pD3DDevice->SetRenderState(gfx::RenderState::SrcBlend, gfx::Blend::SrcAlpha);
    g_pD3DDevice->SetRenderState(gfx::RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
    // Shadows lie on the ground: neither hidden by it nor writing depth.
    g_pD3DDevice->SetRenderState(gfx::RenderState::ZEnable, gfx::ZBuffer::False);
    g_pD3DDevice->SetFVF(kFVF);
    g_pD3DDevice->SetStreamSource(0, s_pVertexBuffer, 0, sizeof(SShadowVertex));
    for (int i = 0; i < s_nQueued; ++i)
    {
        g_MaterialManager.SetMaterial(s_ppMaterialQueue[i]);
        g_pD3DDevice->DrawPrimitive(gfx::PrimitiveType::TriangleFan, static_cast<uint32_t>(kCornerCount * i),
                                    4);
    }
    g_pD3DDevice->SetRenderState(gfx::RenderState::ZEnable, static_cast<uint32_t>(g_ZBufferType));
    g_pD3DDevice->SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
    CVMesh::ResetVBCache(); // the moving objects drawn next bind their own buffers again
}

void CVShadow::InvalidateDeviceObjects()
{
    FreeBuffer();
}

void CVShadow::RestoreLostDevice()
{
    if (s_nShadowCount <= 0 || s_pVertexBuffer)
        return;
    CreateBuffer("CVShadow::RestoreLostDevice()");
}

void CVShadow::ReleaseAll()
{
    s_nShadowCount = 0;
    s_nQueued = 0;
    s_pLockedData = nullptr;
    FreeBuffer();
    ResizeQueue(s_ppMaterialQueue, s_nQueueSize, 0);
    ++s_nGeneration;
}
