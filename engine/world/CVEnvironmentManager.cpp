// CVEnvironmentManager: per-frame world update; the level parts are still to come.

#include "engine/world/CVEnvironmentManager.h"

#include "engine/core/CVApplication.h" // Required for: g_pApplication
#include "engine/core/CVTimer.h"       // Required for: g_Timer
#include "engine/core/EVEngineEvent.h" // Required for: EE_UPDATE, EE_AFTERCOLLISION, g_bUpdateWorld

CVTerrainManager* g_pTerrain = nullptr;
CVSkyBox* g_pSkyBox = nullptr;
CVParticleSystem** g_ppParticleSystems = nullptr;
int g_nParticleSystems = 0;
CVWorldTree* g_pWorldTree = nullptr;
math::Matrix g_IdentityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

CVEnvironmentManager::CVEnvironmentManager()
{
    math::MatrixIdentity(&g_IdentityMatrix);
}

void CVEnvironmentManager::SetChanged()
{
    g_EnvironmentManager.changed = 1;
}

void CVEnvironmentManager::Update()
{
    // The client's update runs first, so it moves by the previous pass's frame time.
    g_bUpdateWorld = 1;
    if (g_pApplication)
        g_pApplication->OnEvent(EE_UPDATE, &g_bUpdateWorld);
    if (g_bUpdateWorld)
        g_Timer.Update();
    if (g_pApplication)
        g_pApplication->OnEvent(EE_AFTERCOLLISION, nullptr);
}

void CVEnvironmentManager::UpdateFrame() {}

int CVEnvironmentManager::Render()
{
    return 0;
}

int CVEnvironmentManager::RenderParticleSystems()
{
    return 0;
}

void CVEnvironmentManager::Release() {}
