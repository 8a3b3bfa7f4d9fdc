#pragma once
// CVShadow: the blob shadows' shared vertex buffer around a device reset.

#include "platform/gfx/Gfx.h"    // Required for: gfx::VertexBuffer
#include "foundation/CVObject.h" // Required for: CVObject

class CVShadow : public CVObject
{
public:
    static void InvalidateDeviceObjects(); // releases the shared buffer
    static void RestoreLostDevice();       // creates it again for the current shadow count

    static gfx::VertexBuffer* s_pVertexBuffer; // default pool: six vertices per shadow; null without shadows
};
