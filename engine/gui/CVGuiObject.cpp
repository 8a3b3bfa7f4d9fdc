// CVGuiObject: the shared buffer's release; its re-creation comes with the module.

#include "engine/gui/CVGuiObject.h"

gfx::VertexBuffer* CVGuiObject::s_pVertexBuffer = nullptr;

void CVGuiObject::InvalidateDeviceObjects()
{
    if (s_pVertexBuffer)
    {
        s_pVertexBuffer->Release();
        s_pVertexBuffer = nullptr;
    }
}

void CVGuiObject::RestoreLostDevice() {}
