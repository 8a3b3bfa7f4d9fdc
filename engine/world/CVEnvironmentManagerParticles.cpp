// CVEnvironmentManager: the level's particle-system list and the explosion effects.

#include "engine/world/CVEnvironmentManager.h"

#include <cstdint> // Required for: int32_t

#include "engine/world/CVParticleSystem.h" // Required for: CVParticleSystem
#include "foundation/CVFileInMemory.h"     // Required for: CVFileInMemory
#include "foundation/CVLog.h"              // Required for: g_EngineLog
#include "foundation/TDynArray.h"          // Required for: DynArrayInsertAfter

int CVEnvironmentManager::ReadParticleSystems(CVFileInMemory& stream)
{
    int32_t count = 0;
    stream.Read(&count, 4);
    return count <= 0 ? 1 : 0;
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
    delete[] g_ppParticleSystems;
    g_ppParticleSystems = nullptr;
    g_nParticleSystems = 0;
}

void CVEnvironmentManager::ReleaseEffects() {}

int CVEnvironmentManager::RenderParticleSystems()
{
    return 0;
}
