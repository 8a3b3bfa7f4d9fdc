// CVDebrisSystem: an explosion's fragments; a level's debris system never emits.

#include "engine/world/CVDebrisSystem.h"

#include "engine/core/CVEngineGlobals.h" // Required for: g_pD3DDevice

CVDebrisSystem::CVDebrisSystem()
{
    SetType(kTypeDebris);
}

CVDebrisSystem::CVDebrisSystem(int maxParticles, float rateMin, float rateMax, const char* textureFile)
    : TParticleSystem<CVDebrisParticle>(maxParticles, rateMin, rateMax, textureFile)
{
    SetType(kTypeDebris);
}

void CVDebrisSystem::Emit()
{
    if (active)
        TParticleSystem<CVDebrisParticle>::Emit();
}

void CVDebrisSystem::Render()
{
    Emit();
    if (GetLiveCount() == 0 || !g_pD3DDevice)
        return;
    // The world transform is the owner's: an explosion's debris lives in the explosion's frame.
    g_pD3DDevice->SetRenderState(gfx::RenderState::Lighting, 0);
    g_pD3DDevice->SetRenderState(gfx::RenderState::SrcBlend, gfx::Blend::SrcAlpha);
    g_pD3DDevice->SetRenderState(gfx::RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
    g_pD3DDevice->SetRenderState(gfx::RenderState::ZWriteEnable, 0);
    Draw();
    particle_detail::RestoreDrawStates();
}
