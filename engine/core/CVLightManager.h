#pragma once
// CVLightManager: the eight default lights (all the same white directional light). Only light 0
// is ever applied, after every device creation or reset.

#include <cstdint> // Required for: uint32_t, uint8_t

#include "foundation/CVObject.h" // Required for: CVObject
#include "platform/gfx/Gfx.h"    // Required for: gfx::Light

class CVLightManager : public CVObject
{
public:
    static constexpr int kLightCount = 8;

    CVLightManager();
    ~CVLightManager() override = default;

    void ApplyDefaultLight();                      // light 0 set and enabled, lighting on
    void SetLight(uint32_t index, uint8_t enable); // light `index` set, then enabled or disabled

    gfx::Light lights[kLightCount];
};

extern CVLightManager g_LightManager;
