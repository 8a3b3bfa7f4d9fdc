#pragma once
// The engine's globals back at their start values, for tests and benchmarks that run the engine
// more than once in one process (the real program runs it once). Needs no test framework.

#include "engine/core/CVCamera.h"
#include "engine/core/CVEngineGlobals.h"
#include "engine/core/EVEngineEvent.h"
#include "engine/core/SAdapterInfo.h"
#include "engine/core/SSetupData.h"
#include "engine/gui/CVGuiObject.h"
#include "engine/scene/CVShadow.h"
#include "engine/world/CVParticleSystem.h"

// Puts every engine global the tests touch back to its start value.
inline void ResetEngineState()
{
    g_pApplication = nullptr; // the engine never clears it; tests outlive their clients
    g_pD3D = nullptr;
    g_pD3DDevice = nullptr;
    g_hWnd = nullptr;
    g_hInstance = nullptr;
    g_ZBufferType = 1;
    g_bDeviceLost = 0;
    g_nTimeFreeze = -1;
    g_pCurrentAdapter = nullptr;
    g_Adapters.clear();
    g_SetupData = SSetupData{0, {0, 0, 0, 0}, 1};
    g_EngineError = SEngineError{};
    g_PresentParams = SPresentParams{};
    g_bUpdateWorld = 0;
    g_bTextInput = 0;
    g_nTextInput = 0;
    for (char& c : g_TextInput)
        c = 0;
    g_Camera = CVCamera();
    CVParticleSystem::s_pVertexBuffer = nullptr;
    CVGuiObject::s_pVertexBuffer = nullptr;
    CVShadow::s_pVertexBuffer = nullptr;
}
