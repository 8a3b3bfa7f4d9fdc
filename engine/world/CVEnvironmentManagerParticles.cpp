// CVEnvironmentManager: the level's particle-system list, the second draw pass and the explosion
// effects.

#include "engine/world/CVEnvironmentManager.h"

#include <vector> // Required for: std::vector

#include "engine/core/CVEngineGlobals.h"   // Required for: g_pD3DDevice
#include "engine/world/CVExplosion.h"      // Required for: CVExplosion, g_EffectList
#include "engine/world/CVParticleSystem.h" // Required for: CVParticleSystem, LoadParticleSystemList
#include "foundation/CVFileInMemory.h"     // Required for: CVFileInMemory
#include "foundation/TDynArray.h"          // Required for: DynArrayInsertAfter

int CVEnvironmentManager::ReadParticleSystems(CVFileInMemory& stream)
{
    // The list reader stops at an entry that is cut short (entries carry no length, so what follows
    // cannot be found again); the systems read before it stay in the level.
    std::vector<CVParticleSystem*> systems;
    const int whole = LoadParticleSystemList(stream, "CVEnvironmentManager::LoadLevel", systems);
    for (CVParticleSystem* system : systems)
        AddParticleSystem(system);
    return whole;
}

void CVEnvironmentManager::AddParticleSystem(CVParticleSystem* system)
{
    DynArrayInsertAfter(g_ppParticleSystems, g_nParticleSystems, g_nParticleSystems - 1, system);
    ++g_nParticleSystems;
    SetChanged();
}

void CVEnvironmentManager::DeleteParticleSystems()
{
    CVParticleSystem::InvalidateDeviceObjects();
    for (int i = 0; i < g_nParticleSystems; ++i)
        delete g_ppParticleSystems[i];
    delete[] g_ppParticleSystems;
    g_ppParticleSystems = nullptr;
    g_nParticleSystems = 0;
}

void CVEnvironmentManager::ReleaseEffects()
{
    for (int i = 0; i < g_EffectList.count; ++i)
    {
        delete g_EffectList.data[i];
        g_EffectList.data[i] = nullptr;
    }
    delete[] g_EffectList.data;
    g_EffectList.data = nullptr;
    g_EffectList.count = 0;
}

int CVEnvironmentManager::RenderParticleSystems()
{
    // The level's systems hold world positions: they must not inherit the last object's matrix.
    if (g_nParticleSystems > 0 && g_pD3DDevice)
        g_pD3DDevice->SetTransform(gfx::Transform::World, &g_IdentityMatrix);
    for (int i = 0; i < g_nParticleSystems; ++i)
        if (g_ppParticleSystems[i])
            g_ppParticleSystems[i]->Render();
    for (int i = 0; i < g_EffectList.count; ++i)
        if (g_EffectList.data[i])
            g_EffectList.data[i]->Render();
    return 0;
}
