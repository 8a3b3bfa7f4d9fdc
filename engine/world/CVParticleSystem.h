#pragma once
// CVParticleSystem: the particle systems' shared point-sprite buffer around a device reset.
// The particle systems themselves come with their module.

#include "platform/gfx/Gfx.h" // Required for: gfx::VertexBuffer

class CVParticleSystem
{
public:
    static void InvalidateDeviceObjects(); // releases the shared buffer
    static void RestoreLostDevice();       // creates it again

    static gfx::VertexBuffer* s_pVertexBuffer; // default pool: the one point-sprite buffer of all particle
                                               // systems; null until created
};
