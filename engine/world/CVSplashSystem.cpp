// CVSplashSystem: the plane's water splash.

#include "engine/world/CVSplashSystem.h"

#include "engine/core/CVEngineGlobals.h" // Required for: g_pD3DDevice

CVSplashSystem::CVSplashSystem(const char* textureFile)
    : TParticleSystem<CVSplashParticle>(15, 60.0f, 60.0f, textureFile)
{
}

void CVSplashSystem::Start(int on)
{
    active = on;
    emitting = on;
    if (on)
    {
        accumulator = 0.0f;
        elapsed = 0.0f;
    }
}

void CVSplashSystem::Emit()
{
    elapsed += particle_detail::FrameTime();
    if (emitting && active)
    {
        TParticleSystem<CVSplashParticle>::Emit();
        if (elapsed > kEmitSeconds)
            emitting = 0;
    }
}

void CVSplashSystem::Render()
{
    Emit();
    if (GetLiveCount() == 0)
    {
        // Over only once nothing more comes: at a high frame rate the first frames owe less than
        // one drop, and the splash must not end before it was seen.
        if (!emitting)
            active = 0;
        return;
    }
    if (!g_pD3DDevice)
        return;
    particle_detail::SetLevelDrawStates(gfx::Blend::SrcAlpha, gfx::Blend::InvSrcAlpha);
    Draw();
    particle_detail::RestoreDrawStates();
}
