// CVWaterManager: the water quads' managed buffers, filled once, and the bobbing draw with one
// indexed call.

#include "engine/world/CVWaterManager.h"

#include <cmath>   // Required for: std::sin
#include <cstring> // Required for: std::memcpy

#include "engine/core/CVEngineGlobals.h"    // Required for: g_pD3DDevice
#include "engine/core/CVTimer.h"            // Required for: g_Timer
#include "engine/scene/CVMaterial.h"        // Required for: CVMaterial::GetTexture
#include "engine/scene/CVMaterialManager.h" // Required for: g_MaterialManager
#include "engine/scene/CVMesh.h"            // Required for: CVMesh::ResetVBCache
#include "engine/scene/CVTexture.h"         // Required for: SetTextureAlpha
#include "engine/world/CVWaterPatch.h"      // Required for: CVWaterPatch
#include "foundation/CVLog.h"               // Required for: g_EngineLog

// The single water height every query returns unless g_pWaterHeight is pointed elsewhere.
float g_fWaterLevel = 0.0f;
// GetWaterHeightAt reads through this pointer, so pointing it at another float changes the answer
// for every caller at once.
float* g_pWaterHeight = &g_fWaterLevel;

// The position is ignored: the water is one flat level everywhere, and
// CVTerrainPatch::FitShadowCorners raises shadow corners to it.
float GetWaterHeightAt(float, float)
{
    return *g_pWaterHeight;
}

// Starts from identity; SetScale writes only the diagonal, SetPosition only the x and z
// translation, and Render owns the y translation.
CVWaterManager::CVWaterManager()
{
    math::MatrixIdentity(&world);
}

CVWaterManager::~CVWaterManager() = default;

namespace
{

// Releases and nulls the pointer, so a second call, or a call on a buffer never created, does
// nothing.
template <typename T> void ReleaseBuffer(T*& buffer)
{
    if (buffer)
        buffer->Release();
    buffer = nullptr;
}

} // namespace

// Resets both counts along with the list, so a later InitBuffers finds no patches and creates no
// buffers.
void CVWaterManager::Release()
{
    g_MaterialManager.ReleaseMaterial(material);
    material = nullptr;
    for (CVWaterPatch* patch : patchList)
        delete patch;
    patchList.clear();
    ReleaseBuffer(vertexBuffer);
    ReleaseBuffer(indexBuffer);
    slotCount = 0;
    patchCount = 0;
}

// Counted in patchCount, which InitBuffers uses to size the buffers, so it must run before
// InitBuffers for the quad to get room.
CVWaterPatch* CVWaterManager::CreateWaterPatch(math::Vector3 corner1, math::Vector3 corner2)
{
    auto* patch = new CVWaterPatch(corner1, corner2);
    patchList.push_back(patch);
    patch->manager = this;
    ++patchCount;
    return patch;
}

CVWaterPatch* CVWaterManager::AddWaterPatch(CVFileInMemory& stream)
{
    auto* patch = new CVWaterPatch();
    // A refused record deletes the patch and leaves list and count unchanged; the caller sees
    // null.
    if (!patch->LoadWaterPatch(stream))
    {
        g_EngineLog.Print("FEHLER in CVWaterManager::AddWaterPatch(): konnte patch nicht laden");
        delete patch;
        return nullptr;
    }
    patchList.push_back(patch);
    patch->manager = this;
    ++patchCount;
    return patch;
}

void CVWaterManager::InitBuffers(float newAmplitude, float newSpeed)
{
    amplitude = newAmplitude;
    speed = newSpeed;
    ReleaseBuffer(vertexBuffer);
    ReleaseBuffer(indexBuffer);
    // Every patch is marked as having no slot (-1) until AddPatchToBuffer copies it in.
    slotCount = 0; // a new vertex buffer holds nothing yet
    for (CVWaterPatch* patch : patchList)
        patch->slot = -1;
    if (patchCount <= 0)
        return;
    // 16-bit indices reach 65536 vertices, 16384 quads.
    if (patchCount > 65536 / CVWaterPatch::kVertexCount || !g_pD3DDevice)
    {
        g_EngineLog.Print("FEHLER in CVWaterManager::InitBuffers() beim erstellen des VB");
        return;
    }

    // Each quad takes four vertices, so with 16384 patches the last base index is 65532 and base +
    // 3 = 65535 still fits in 16 bits.
    const auto count = static_cast<uint32_t>(patchCount);
    if (gfx::Failed(g_pD3DDevice->CreateVertexBuffer(count * CVWaterPatch::kVertexBytes,
                                                     gfx::Usage::DoNotClip, kFVF, gfx::Pool::Managed,
                                                     &vertexBuffer, nullptr)))
    {
        vertexBuffer = nullptr;
        g_EngineLog.Print("FEHLER in CVWaterManager::InitBuffers() beim erstellen des VB");
        return;
    }
    if (gfx::Failed(g_pD3DDevice->CreateIndexBuffer(count * kIndicesPerPatch * sizeof(uint16_t),
                                                    gfx::Usage::DoNotClip, gfx::Format::Index16,
                                                    gfx::Pool::Managed, &indexBuffer, nullptr)))
    {
        indexBuffer = nullptr;
        g_EngineLog.Print("FEHLER in CVWaterManager::InitBuffers() beim erstellen des IB");
        // Without an index buffer the vertex buffer is given up too, so Render finds neither and
        // draws nothing.
        ReleaseBuffer(vertexBuffer);
        return;
    }
    void* data = nullptr;
    if (gfx::Failed(indexBuffer->Lock(0, 0, &data, 0)) || !data)
    {
        g_EngineLog.Print("FEHLER in CVWaterManager::InitBuffers() beim Locken des IB");
        ReleaseBuffer(vertexBuffer);
        ReleaseBuffer(indexBuffer);
        return;
    }
    auto* indices = static_cast<uint16_t*>(data);
    // Two triangles (0,1,2) and (0,2,3) per quad; for k = 2 the base is 8 and the indices are 8,
    // 9, 10, 8, 10, 11.
    for (uint32_t k = 0; k < count; ++k)
    {
        const auto base = static_cast<uint16_t>(4 * k);
        const uint16_t quad[kIndicesPerPatch] = {
            base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
            base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)};
        std::memcpy(indices + kIndicesPerPatch * k, quad, sizeof quad);
    }
    indexBuffer->Unlock();
}

// Slots fill in call order from 0; on success it returns the new slot count, and on any failure
// the count stays as it was.
int CVWaterManager::AddPatchToBuffer(CVWaterPatch* patch)
{
    // The buffer has room for patchCount slots; a slot beyond it would write past its end.
    if (!patch || !vertexBuffer || slotCount < 0 || slotCount >= patchCount)
    {
        g_EngineLog.Printf("FEHLER in CVWaterManager::AddPatchToBuffer(): kein Platz für Patch %i",
                           slotCount);
        return slotCount;
    }
    void* data = nullptr;
    // Slot 3 starts at 3 x kVertexBytes, the same place where the index buffer's base 4 x 3 = 12
    // points.
    const auto offset = static_cast<uint32_t>(slotCount) * CVWaterPatch::kVertexBytes;
    if (gfx::Failed(vertexBuffer->Lock(offset, CVWaterPatch::kVertexBytes, &data, 0)) || !data)
    {
        g_EngineLog.Print("FEHLER in CVWaterManager::AddPatchToBuffer() beim Locken des VB");
        return slotCount;
    }
    std::memcpy(data, patch->vertices, CVWaterPatch::kVertexBytes);
    vertexBuffer->Unlock();
    patch->slot = slotCount;
    return ++slotCount;
}

void CVWaterManager::SetScale(float x, float y, float z)
{
    world._11 = x;
    world._22 = y;
    world._33 = z;
}

void CVWaterManager::SetPosition(float x, float z)
{
    world._41 = x;
    world._43 = z;
}

void CVWaterManager::SetTexture(const char* file, uint8_t alpha)
{
    CVMaterial* newMaterial = g_MaterialManager.AddMaterial(nullptr, file, gfx::Format::A8R8G8B8, 0, 0);
    // Taking the new reference before giving back the old one keeps a material requested twice
    // from dropping to no references in between.
    g_MaterialManager.ReleaseMaterial(material); // a second texture gives the first one back
    material = newMaterial;
    CVTexture* texture = material ? material->GetTexture(0) : nullptr;
    if (texture && texture->texture)
        SetTextureAlpha(alpha, texture->texture);
    // Any alpha below 255 switches on blending in Render.
    translucent = alpha != 255 ? 1 : 0;
}

void CVWaterManager::Render()
{
    // The height drawn belongs to the phase before this frame's advance.
    world._42 = baseHeight + amplitude * std::sin(phase);
    phase += g_Timer.frameTime * speed;
    // The phase advances even in frames that draw nothing, so the bobbing keeps time.
    if (slotCount <= 0 || !vertexBuffer || !indexBuffer || !g_pD3DDevice)
        return;

    g_MaterialManager.SetMaterial(material);
    if (translucent)
    {
        g_pD3DDevice->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
        g_pD3DDevice->SetRenderState(gfx::RenderState::SrcBlend, gfx::Blend::SrcAlpha);
        g_pD3DDevice->SetRenderState(gfx::RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
    }
    g_pD3DDevice->SetFVF(kFVF);
    g_pD3DDevice->SetIndices(indexBuffer);
    g_pD3DDevice->SetStreamSource(0, vertexBuffer, 0, sizeof(SWaterVertex));
    CVMesh::ResetVBCache(); // the next mesh draw must bind its own buffer again
    g_pD3DDevice->SetTransform(gfx::Transform::World, &world);
    const auto slots = static_cast<uint32_t>(slotCount);
    // Only filled slots are drawn: three slots give 12 vertices and 6 triangles, whatever room the
    // buffers have.
    g_pD3DDevice->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, 0, slots * 4, 0, slots * 2);
    // Only blending is switched off again; the blend factors stay set for the next draw.
    if (translucent)
        g_pD3DDevice->SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
}
