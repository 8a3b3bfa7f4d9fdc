// CVParticleSystem: the shared point-sprite buffer, the pieces of the template that do not depend
// on the particle kind (record reading, material, draw states, random draws) and the reader of the
// level's particle-system list.

#include "engine/world/CVParticleSystem.h"

#include "engine/core/CVEngineGlobals.h"    // Required for: g_pD3DDevice
#include "engine/core/CVTimer.h"            // Required for: g_Timer
#include "engine/scene/CVMaterialManager.h" // Required for: g_MaterialManager
#include "engine/world/CVDebrisSystem.h"    // Required for: CVDebrisSystem
#include "engine/world/CVFlameSystem.h"     // Required for: CVFlameSystem
#include "engine/world/CVSmokeSystem.h"     // Required for: CVSmokeSystem
#include "engine/world/TParticleSystem.h"   // Required for: particle_detail
#include "foundation/CVFileInMemory.h"      // Required for: CVFileInMemory
#include "foundation/CVLog.h"               // Required for: g_EngineLog
#include "platform/os/Random.h"             // Required for: os::rand

gfx::VertexBuffer* CVParticleSystem::s_pVertexBuffer = nullptr;

namespace
{
constexpr const char* kLoadName = "TParticleSystem::Load()";
constexpr uint32_t kRecordBytes = 32; // up to the has-material flag

uint32_t Remaining(const CVFileInMemory& stream)
{
    return stream.data ? static_cast<uint32_t>(stream.data + stream.size - stream.cursor) : 0;
}

void SkipToEnd(CVFileInMemory& stream)
{
    stream.cursor = stream.data ? stream.data + stream.size : nullptr;
}
} // namespace

CVParticleSystem::CVParticleSystem()
{
    type = 3;
}

void CVParticleSystem::Save(CVFileInMemory&) {}

int CVParticleSystem::Load(CVFileInMemory&)
{
    return 0;
}

void CVParticleSystem::RestoreLostDevice()
{
    if (s_pVertexBuffer)
        return;
    if (!g_pD3DDevice ||
        gfx::Failed(g_pD3DDevice->CreateVertexBuffer(s_nBufferSize * kVertexSize, kBufferUsage, kFVF,
                                                     gfx::Pool::Default, &s_pVertexBuffer, nullptr)))
    {
        s_pVertexBuffer = nullptr;
        g_EngineLog.Print("FEHLER in CVParticleSystem::RestoreLostDevice() beim erstellen des VB");
    }
}

void CVParticleSystem::InvalidateDeviceObjects()
{
    if (s_pVertexBuffer)
    {
        s_pVertexBuffer->Release();
        s_pVertexBuffer = nullptr;
    }
}

namespace particle_detail
{

float FrameTime()
{
    return g_Timer.frameTime;
}

float RandomUnit()
{
    return static_cast<float>(os::rand() % 10001) * 0.0001f;
}

float Uniform(float a, float b)
{
    return a + RandomUnit() * (b - a);
}

CVMaterial* AddMaterial(const char* textureFile)
{
    return g_MaterialManager.AddMaterial(nullptr, textureFile, gfx::Format::Unknown, 0, 0);
}

void ReleaseMaterial(CVMaterial* material)
{
    g_MaterialManager.ReleaseMaterial(material);
}

bool ReadRecord(CVFileInMemory& stream, float& rateMax, float& rateMin, int32_t& maxParticles,
                math::Vector3& position, CVMaterial*& material)
{
    material = nullptr;
    if (Remaining(stream) < kRecordBytes)
    {
        g_EngineLog.Printf("FEHLER in %s: Partikelsystem-Datensatz ist unvollständig", kLoadName);
        SkipToEnd(stream);
        return false;
    }
    int32_t marker = 0;
    int32_t count = 0;
    int32_t hasMaterial = 0;
    stream.Read(&marker, sizeof marker).Read(&rateMax, sizeof rateMax).Read(&rateMin, sizeof rateMin);
    stream.Read(&count, sizeof count).Read(&position, sizeof position).Read(&hasMaterial, sizeof hasMaterial);

    // The pool is allocated up front: a damaged count must not ask for an absurd amount of
    // memory. A count of 0 is a system that never emits; below 0 the pool holds nothing as well.
    if (count < 0 || count > CVParticleSystem::kMaxParticles)
    {
        const int32_t clamped = count < 0 ? 0 : CVParticleSystem::kMaxParticles;
        g_EngineLog.Printf("WARNUNG in %s: Partikelanzahl %i ist ungültig, benutze %i", kLoadName, count,
                           clamped);
        count = clamped;
    }
    maxParticles = count;
    if (hasMaterial != 0)
        material = g_MaterialManager.LoadMaterial(stream); // null: the default material
    return true;
}

bool BeginDraw(CVMaterial* material)
{
    if (!CVParticleSystem::s_pVertexBuffer || !g_pD3DDevice)
        return false;
    gfx::Device* device = g_pD3DDevice;
    device->SetRenderState(gfx::RenderState::PointSpriteEnable, 1);
    device->SetRenderState(gfx::RenderState::PointScaleEnable, 1);
    device->SetRenderState(gfx::RenderState::PointSizeMin, gfx::FloatBits(0.0f));
    device->SetRenderState(gfx::RenderState::PointScaleA, gfx::FloatBits(0.0f));
    device->SetRenderState(gfx::RenderState::PointScaleB, gfx::FloatBits(0.0f));
    device->SetRenderState(gfx::RenderState::PointScaleC, gfx::FloatBits(1.0f));
    device->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
    device->SetStreamSource(0, CVParticleSystem::s_pVertexBuffer, 0, CVParticleSystem::kVertexSize);
    device->SetFVF(CVParticleSystem::kFVF);
    g_MaterialManager.SetMaterial(material);
    return true;
}

void* LockBuffer()
{
    void* data = nullptr;
    if (gfx::Failed(CVParticleSystem::s_pVertexBuffer->Lock(0, 0, &data, gfx::Lock::Discard)))
        return nullptr;
    return data;
}

void FlushBatch(int count)
{
    CVParticleSystem::s_pVertexBuffer->Unlock();
    if (count > 0)
        g_pD3DDevice->DrawPrimitive(gfx::PrimitiveType::PointList, 0, static_cast<uint32_t>(count));
}

void EndDraw()
{
    g_pD3DDevice->SetRenderState(gfx::RenderState::PointSpriteEnable, 0);
    g_pD3DDevice->SetRenderState(gfx::RenderState::PointScaleEnable, 0);
    g_pD3DDevice->SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
}

} // namespace particle_detail

CVParticleSystem* CreateParticleSystem(int typeId)
{
    switch (typeId)
    {
    case CVParticleSystem::kTypeSmoke:
        return new CVSmokeSystem();
    case CVParticleSystem::kTypeDebris:
        return new CVDebrisSystem();
    case CVParticleSystem::kTypeFlame:
        return new CVFlameSystem();
    default:
        return nullptr;
    }
}

namespace
{
// The pool a freshly loaded system of the list's kinds holds.
int32_t PoolSize(CVParticleSystem* system, int typeId)
{
    switch (typeId)
    {
    case CVParticleSystem::kTypeSmoke:
        return static_cast<CVSmokeSystem*>(system)->maxParticles;
    case CVParticleSystem::kTypeDebris:
        return static_cast<CVDebrisSystem*>(system)->maxParticles;
    case CVParticleSystem::kTypeFlame:
        return static_cast<CVFlameSystem*>(system)->maxParticles;
    default:
        return 0;
    }
}
} // namespace

int LoadParticleSystemList(CVFileInMemory& stream, const char* caller,
                           std::vector<CVParticleSystem*>& systems)
{
    int32_t budget = CVParticleSystem::kListParticleBudget;
    if (Remaining(stream) < sizeof(int32_t))
    {
        g_EngineLog.Printf("FEHLER in %s: Partikelsystemliste ist unvollständig", caller);
        SkipToEnd(stream);
        return 0;
    }
    int32_t count = 0;
    stream.Read(&count, sizeof count);
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t typeId = 0;
        if (Remaining(stream) < sizeof typeId)
        {
            g_EngineLog.Printf("FEHLER in %s: Partikelsystemliste ist unvollständig", caller);
            SkipToEnd(stream);
            return 0;
        }
        stream.Read(&typeId, sizeof typeId);
        CVParticleSystem* system = CreateParticleSystem(typeId);
        if (!system)
        {
            // Entries carry no length: the next entry's type is taken from the bytes right behind
            // this one, as a list of kinds this engine knows holds it.
            g_EngineLog.Printf("FEHLER in %s: Partikelsystemtyp %i ist unbekannt!", caller, typeId);
            continue;
        }
        if (!system->Load(stream))
        {
            delete system;
            return 0;
        }
        // Each pool is bounded, their sum is not: a short list of full pools would take hundreds
        // of megabytes and a walk over every slot each frame. The record is read all the same, so
        // the list stays in step.
        const int32_t pool = PoolSize(system, typeId);
        if (pool > budget)
        {
            g_EngineLog.Printf(
                "FEHLER in %s: Partikelsystem %i mit %i Partikeln übersteigt die Grenze von %i "
                "Partikeln je Level und wird nicht geladen",
                caller, static_cast<int>(i + 1), pool, CVParticleSystem::kListParticleBudget);
            delete system;
            continue;
        }
        budget -= pool;
        systems.push_back(system);
    }
    return 1;
}

void particle_detail::SetLevelDrawStates(uint32_t srcBlend, uint32_t destBlend)
{
    static const math::Matrix identity = []
    {
        math::Matrix m;
        math::MatrixIdentity(&m);
        return m;
    }();
    g_pD3DDevice->SetRenderState(gfx::RenderState::Lighting, 0);
    g_pD3DDevice->SetRenderState(gfx::RenderState::SrcBlend, srcBlend);
    g_pD3DDevice->SetRenderState(gfx::RenderState::DestBlend, destBlend);
    g_pD3DDevice->SetRenderState(gfx::RenderState::ZWriteEnable, 0);
    g_pD3DDevice->SetTransform(gfx::Transform::World, &identity);
}

void particle_detail::RestoreDrawStates()
{
    g_pD3DDevice->SetRenderState(gfx::RenderState::Lighting, 1);
    g_pD3DDevice->SetRenderState(gfx::RenderState::ZWriteEnable, 1);
}
