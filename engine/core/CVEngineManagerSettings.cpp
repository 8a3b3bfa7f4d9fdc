// CVEngineManager: texture filters, fog and the settings block at the start of a level.

#include "engine/core/CVEngineManager.h"

#include <cstdio> // Required for: std::snprintf

#include "engine/core/CVApplication.h" // Required for: g_pApplication
#include "foundation/CVFileInMemory.h" // Required for: CVFileInMemory
#include "foundation/CVLog.h"          // Required for: g_EngineLog

namespace
{
constexpr int32_t kSetupVersion = 80000;
} // namespace

void CVEngineManager::SetTextureFilter(uint32_t stage, uint32_t filter)
{
    if (gfx::Failed(g_pD3DDevice->SetSamplerState(stage, gfx::SamplerState::MagFilter, filter)))
    {
        g_EngineLog.Print("CVEngineManager::SetTextureFilter(): FEHLER beim setzen des MAGFILTERs");
        return;
    }
    if (gfx::Failed(g_pD3DDevice->SetSamplerState(stage, gfx::SamplerState::MinFilter, filter)))
    {
        g_EngineLog.Print("CVEngineManager::SetTextureFilter(): FEHLER beim setzen des MINFILTERs");
        return;
    }
    if (gfx::Failed(g_pD3DDevice->SetSamplerState(stage, gfx::SamplerState::MipFilter, filter)))
        g_EngineLog.Print("CVEngineManager::SetTextureFilter(): FEHLER beim setzen des MIPFILTERs");
}

bool CVEngineManager::SetFog(uint8_t enable, gfx::Color colour, uint32_t mode, float start, float end)
{
    // Callers clear `enabled` first when the device may have lost the state.
    if (!fog.enabled)
        g_pD3DDevice->SetRenderState(gfx::RenderState::FogEnable, enable);
    fog.enabled = enable;
    if (!enable)
        return true;

    fog.colour = colour;
    fog.mode = mode;
    fog.start = start;
    fog.end = end;
    g_pD3DDevice->SetRenderState(gfx::RenderState::FogColor, colour);
    if (mode == gfx::Fog::Linear)
    {
        g_pD3DDevice->SetRenderState(gfx::RenderState::FogStart, gfx::FloatBits(start));
        g_pD3DDevice->SetRenderState(gfx::RenderState::FogEnd, gfx::FloatBits(end));
        g_pD3DDevice->SetRenderState(gfx::RenderState::FogTableMode, mode);
    }
    else
    {
        g_pD3DDevice->SetRenderState(gfx::RenderState::FogTableMode, mode);
        g_pD3DDevice->SetRenderState(gfx::RenderState::FogDensity, gfx::FloatBits(start));
    }
    g_pD3DDevice->SetRenderState(gfx::RenderState::FogVertexMode, gfx::Fog::None);
    g_pD3DDevice->SetRenderState(gfx::RenderState::RangeFogEnable, 0);
    return true;
}

int CVEngineManager::LoadSetup(CVFileInMemory& stream)
{
    int32_t version = 0;
    stream.Read(&version, 4);
    if (version != kSetupVersion)
    {
        g_EngineError.code = 1;
        std::snprintf(g_EngineError.text, sizeof(g_EngineError.text), "FEHLER in %s: falsche Dateiversion %i",
                      __PRETTY_FUNCTION__, static_cast<int>(version));
        g_EngineLog.Print(g_EngineError.text);
        if (g_pApplication)
            g_pApplication->OnEvent(EE_ERROR, &g_EngineError);
        // Whatever follows is not a level we understand; leave nothing to read behind the block.
        stream.cursor = stream.data ? stream.data + stream.size : nullptr;
        return 0;
    }

    // The clear block (28 bytes on disk, its rectangle pointer a meaningless 32-bit value).
    uint32_t rectPointer = 0;
    stream.Read(&clear.rectCount, 4);
    stream.Read(&rectPointer, 4);
    stream.Read(&clear.flags, 4);
    stream.Read(&clear.colour, 4);
    stream.Read(&clear.z, 4);
    stream.Read(&clear.stencil, 4);
    stream.Read(&clear.render, 4);
    clear.rects = nullptr;

    // The fog block (20 bytes: the flag, three padding bytes of any value, then four fields).
    uint8_t padding[3];
    stream.Read(&fog.enabled, 1);
    stream.Read(padding, 3);
    stream.Read(&fog.colour, 4);
    stream.Read(&fog.mode, 4);
    stream.Read(&fog.start, 4);
    stream.Read(&fog.end, 4);

    const bool knownMode = fog.mode >= gfx::Fog::Exp && fog.mode <= gfx::Fog::Linear;
    if (fog.enabled && !knownMode)
    {
        g_EngineLog.Printf("WARNUNG in %s: unbekannter Nebelmodus %i, kein Nebel", __PRETTY_FUNCTION__,
                           static_cast<int>(fog.mode));
        fog.enabled = 0;
    }
    if (fog.enabled)
    {
        fog.enabled = 0; // so that SetFog sends FOGENABLE
        SetFog(1, fog.colour, fog.mode, fog.start, fog.end);
    }
    else
    {
        g_pD3DDevice->SetRenderState(gfx::RenderState::FogEnable, 0);
    }
    return 1;
}
