// CVLightManager: default light values and their hand-over to the device.

#include "engine/core/CVLightManager.h"

#include <cstring> // Required for: std::memset

#include "engine/core/CVEngineGlobals.h" // Required for: g_pD3DDevice

// Every one of the eight lights gets the same values. The memset first zeroes every member,
// including any that the loop below does not set.
CVLightManager::CVLightManager()
{
    std::memset(lights, 0, sizeof(lights));
    const math::Vector3 direction(-1.0f, -1.0f, 1.0f);
    for (gfx::Light& light : lights)
    {
        light.Type = gfx::LightType::Directional;
        light.Diffuse = math::ColorF(0.7f, 0.7f, 0.7f, 0.0f);
        light.Specular = math::ColorF(0.0f, 0.0f, 0.0f, 0.0f);
        light.Ambient = math::ColorF(0.4f, 0.4f, 0.4f, 0.0f);
        light.Position = math::Vector3(0.0f, 0.0f, 0.0f);
        // The shared direction (-1, -1, 1) is scaled to unit length, about (-0.577, -0.577,
        // 0.577). The source vector stays as written.
        math::Vec3Normalize(&light.Direction, &direction);
        light.Range = 1000.0f;
        light.Falloff = 0.0f;
        light.Attenuation0 = 1.0f;
        light.Attenuation1 = 0.0f;
        light.Attenuation2 = 0.0f;
        light.Theta = 0.0f;
        light.Phi = 0.0f;
    }
}

void CVLightManager::ApplyDefaultLight()
{
    g_pD3DDevice->SetLight(0, &lights[0]);
    g_pD3DDevice->LightEnable(0, 1);
    g_pD3DDevice->SetRenderState(gfx::RenderState::Lighting, 1);
}

void CVLightManager::SetLight(uint32_t index, uint8_t enable)
{
    // An index of kLightCount (8) or more returns without touching the device. Otherwise the
    // stored light is sent before it is enabled or disabled.
    if (index >= kLightCount)
        return;
    g_pD3DDevice->SetLight(index, &lights[index]);
    g_pD3DDevice->LightEnable(index, enable);
}
