#pragma once
// CVGuiObject: the GUI texts' and images' shared vertex buffer around a device reset, and the
// render list of every live GUI object.

#include "platform/gfx/Gfx.h"     // Required for: gfx::VertexBuffer
#include "foundation/CVObject.h"  // Required for: CVObject
#include "foundation/TDynArray.h" // Required for: TDynArray

class CVGuiObject : public CVObject
{
public:
    static void InvalidateDeviceObjects(); // releases the shared vertex buffer
    static void RestoreLostDevice();       // creates it again

    static gfx::VertexBuffer*
        s_pVertexBuffer; // default pool: shared by every text and image; null until created

    static TDynArray<CVGuiObject*> s_RenderList; // back to front
};
