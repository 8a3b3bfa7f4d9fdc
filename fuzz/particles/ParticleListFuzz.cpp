// Arbitrary bytes as the level's particle-system list on the recording device. Every system the
// reader keeps must be of a known kind with a pool of a sane size, and the pools together must stay
// within the level's budget, however many entries the bytes hold; each system is then rendered for
// a few frames (emission, update, draw), which must never overflow its pool, and deleted.
// Everything the records took from the material manager must be given back.

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/CVTimer.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVTexture.h"
#include "engine/world/CVDebrisSystem.h"
#include "engine/world/CVFlameSystem.h"
#include "engine/world/CVParticleSystem.h"
#include "engine/world/CVSmokeSystem.h"
#include "foundation/CVFileInMemory.h"
#include "fuzz/support/Accepted.h"
#include "fuzz/support/RecordingDevice.h"

namespace
{
constexpr int kFrames = 4;

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

constexpr size_t kMinEntryBytes = 4 + 32; // a type id and a record without material

// The pool's capacity, after checking it.
template <typename S> int64_t CheckPool(CVParticleSystem* system)
{
    auto* typed = dynamic_cast<S*>(system);
    Check(typed != nullptr);
    Check(typed->particles != nullptr);
    Check(typed->maxParticles >= 0 && typed->maxParticles <= CVParticleSystem::kMaxParticles);
    Check(typed->particles->capacity == typed->maxParticles);
    Check(typed->GetLiveCount() >= 0 && typed->GetLiveCount() <= typed->maxParticles);
    return typed->maxParticles;
}

int64_t CheckSystem(CVParticleSystem* system)
{
    switch (system->GetType())
    {
    case CVParticleSystem::kTypeSmoke:
        return CheckPool<CVSmokeSystem>(system);
    case CVParticleSystem::kTypeDebris:
        Check(static_cast<CVDebrisSystem*>(system)->active == 0);
        return CheckPool<CVDebrisSystem>(system);
    case CVParticleSystem::kTypeFlame:
        return CheckPool<CVFlameSystem>(system);
    default:
        Check(false);
        return 0;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = fuzz_support::StartRecordingDevice();
    if (!started || size > UINT32_MAX)
        return 0;
    gfx::recording::ClearCalls();
    g_MaterialManager.CreateDefaultMaterial();

    CVFileInMemory stream;
    uint8_t* buffer = new uint8_t[size ? size : 1];
    if (size)
        std::memcpy(buffer, data, size);
    stream.Attach(buffer, static_cast<uint32_t>(size));

    std::vector<CVParticleSystem*> systems;
    LoadParticleSystemList(stream, "LLVMFuzzerTestOneInput", systems);
    if (!systems.empty())
        fuzz_support::Accepted(data, size);
    Check(stream.cursor >= stream.data && stream.cursor <= stream.data + stream.size);

    // What the list may take: the pools within the budget, the systems no more than the entries
    // the bytes can hold.
    Check(systems.size() <= size / kMinEntryBytes);
    int64_t pooled = 0;
    for (CVParticleSystem* system : systems)
        pooled += CheckSystem(system);
    Check(pooled <= CVParticleSystem::kListParticleBudget);

    g_Timer.frameTime = 0.25f;
    for (CVParticleSystem* system : systems)
    {
        for (int frame = 0; frame < kFrames; ++frame)
            system->Render();
        CheckSystem(system);
    }
    for (CVParticleSystem* system : systems)
        delete system;

    CVParticleSystem::InvalidateDeviceObjects();
    g_MaterialManager.SetMaterial(nullptr);
    g_MaterialManager.ReleaseMaterial(g_MaterialManager.defaultMaterial);
    // Everything the records took was given back.
    Check(g_MaterialManager.materials.empty() && g_MaterialManager.textures.empty() &&
          g_MaterialManager.d3dMaterials.empty());
    g_MaterialManager.Release();
    CVTexture::ResetTextureCache();
    return 0;
}
