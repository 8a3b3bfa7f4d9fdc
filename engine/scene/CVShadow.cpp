// CVShadow: the shared buffer's release; its re-creation comes with the module.

#include "engine/scene/CVShadow.h"

gfx::VertexBuffer* CVShadow::s_pVertexBuffer = nullptr;

void CVShadow::InvalidateDeviceObjects()
{
    if (s_pVertexBuffer)
    {
        s_pVertexBuffer->Release();
        s_pVertexBuffer = nullptr;
    }
}

void CVShadow::RestoreLostDevice() {}
