#pragma once
// CVMaterialManager: the materials; creates the default material at the first device creation.
// Its materials live in the managed pool, so a device loss leaves it nothing to release.

#include "foundation/CVObject.h" // Required for: CVObject

class CVMaterialManager : public CVObject
{
public:
    CVMaterialManager() = default;
    ~CVMaterialManager() override = default;

    void CreateDefaultMaterial();
    void InvalidateDeviceObjects(); // nothing to release: managed pool
};

extern CVMaterialManager g_MaterialManager;
