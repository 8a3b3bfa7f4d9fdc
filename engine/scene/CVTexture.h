#pragma once
// CVTexture: the texture-stage cache, emptied after a device reset so the next requests reach
// the device.

#include "foundation/CVObject.h" // Required for: CVObject

class CVTexture : public CVObject
{
public:
    static void ResetTextureCache();
};
