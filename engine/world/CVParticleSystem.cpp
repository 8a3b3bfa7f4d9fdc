// CVParticleSystem: the shared buffer's release; its re-creation comes with the module.

#include "engine/world/CVParticleSystem.h"

gfx::VertexBuffer* CVParticleSystem::s_pVertexBuffer = nullptr;

void CVParticleSystem::InvalidateDeviceObjects()
{
    if (s_pVertexBuffer)
    {
        s_pVertexBuffer->Release();
        s_pVertexBuffer = nullptr;
    }
}

void CVParticleSystem::RestoreLostDevice() {}
