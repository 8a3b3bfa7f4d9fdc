// CVSmokeSystem: a level's smoke column.

#include "engine/world/CVSmokeSystem.h"

#include "engine/core/CVEngineGlobals.h" // Required for: g_pD3DDevice

CVSmokeSystem::CVSmokeSystem() : TParticleSystem<CVSmokeParticle>(70, 7.0f, 13.0f, "bilder\\smokepart.bmp")
{
    SetType(kTypeSmoke);
}

void CVSmokeSystem::Render()
{
    // Emits before the checks, so particles keep being spawned and aged even in frames where
    // nothing is drawn.
    Emit();
    if (GetLiveCount() == 0 || !g_pD3DDevice)
        return;
    // Destination times source colour: white texels leave the background as it is.
    particle_detail::SetLevelDrawStates(gfx::Blend::Zero, gfx::Blend::SrcColor);
    Draw();
    particle_detail::RestoreDrawStates();
}
