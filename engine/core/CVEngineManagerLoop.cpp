// CVEngineManager: the frame loop, the clear and present steps, and the device-loss handling.

#include "engine/core/CVEngineManager.h"

#include "engine/core/CVApplication.h"         // Required for: g_pApplication
#include "engine/core/CVCamera.h"              // Required for: g_pCamera
#include "engine/core/CVTimer.h"               // Required for: g_Timer
#include "engine/core/SSetupData.h"            // Required for: g_SetupData
#include "engine/gui/CVGuiManager.h"           // Required for: g_GuiManager
#include "engine/gui/CVGuiObject.h"            // Required for: CVGuiObject::InvalidateDeviceObjects
#include "engine/scene/CVMaterialManager.h"    // Required for: g_MaterialManager
#include "engine/scene/CVShadow.h"             // Required for: CVShadow::InvalidateDeviceObjects
#include "engine/world/CVBillboard.h"          // Required for: CVBillboard::SetupBillboardMatrix
#include "engine/world/CVEnvironmentManager.h" // Required for: g_EnvironmentManager
#include "engine/world/CVParticleSystem.h"     // Required for: CVParticleSystem::InvalidateDeviceObjects
#include "platform/os/Clock.h"                 // Required for: os::Sleep
#include "platform/wnd/MessageQueue.h" // Required for: wnd::PeekMessage, wnd::PostQuitMessage, ...

namespace
{
constexpr gfx::Color kDefaultClearColour = 0xFF64C8FF;

void SendEvent(int code, void* param)
{
    if (g_pApplication)
        g_pApplication->OnEvent(code, param);
}
} // namespace

int CVEngineManager::MainLoop()
{
    InitD3D();
    InitDevice();

    // Without a device (no Direct3D, an invalid adapter, a creation that failed twice) neither
    // the client's start-up work nor a pass can run: the errors are reported, the run ends, and
    // the program's exit status says it failed.
    int exitCode = 0;
    if (!quit && !g_pD3DDevice)
    {
        quit = 1;
        exitCode = 1;
    }

    if (!quit)
    {
        SendEvent(EE_START, nullptr);
        do
            RunPass();
        while (!quit);
    }
    // However the loop ended (the window, the client's quit, a failed start), the drain ends on
    // a quit message, so the result is its code and not the parameter of whatever key or
    // character happened to be taken last.
    wnd::PostQuitMessage(exitCode);
    DrainMessages();
    return static_cast<int>(msg.wParam);
}

void CVEngineManager::RunPass()
{
    if (g_bDeviceLost)
    {
        EndRender(); // only a restore attempt
    }
    else
    {
        SendEvent(EE_FRAMESTART, nullptr);
        g_EnvironmentManager.Update();
        SendEvent(EE_AFTERUPDATE, nullptr);

        g_pCamera->Update();
        g_pCamera->Update();
        g_EnvironmentManager.UpdateFrame();
        g_pCamera->SetTransforms();

        BeginRender();
        if (clear.render)
        {
            CVBillboard::SetupBillboardMatrix();
            g_EnvironmentManager.Render();
            g_EnvironmentManager.RenderParticleSystems();
            g_GuiManager.Render();
            EndRender();
        }
    }

    // One message per pass, so message handling never holds up a frame.
    wnd::Msg taken{};
    if (wnd::PeekMessage(&taken, nullptr, 0, 0, wnd::PeekFlags::Remove))
    {
        msg = taken;
        wnd::TranslateMessage(&msg);
        wnd::DispatchMessage(&msg);
    }
}

void CVEngineManager::DrainMessages()
{
    wnd::Msg peeked{};
    while (wnd::PeekMessage(&peeked, nullptr, 0, 0, wnd::PeekFlags::NoRemove))
    {
        wnd::Msg taken{};
        const int result = wnd::GetMessage(&taken, nullptr, 0, 0);
        if (result < 0)
            break;
        msg = taken;
        if (result == 0)
            break; // Quit
        wnd::TranslateMessage(&msg);
        wnd::DispatchMessage(&msg);
    }
}

void CVEngineManager::BeginRender()
{
    clear.rectCount = 0;
    clear.rects = nullptr;
    clear.flags = gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer;
    clear.colour = kDefaultClearColour;
    clear.z = 1.0f;
    clear.stencil = 0;
    clear.render = 1;
    SendEvent(EE_BEFORECLEAR, &clear);
    if (clear.render)
    {
        g_pD3DDevice->Clear(clear.rectCount, clear.rects, clear.flags, clear.colour, clear.z, clear.stencil);
        g_pD3DDevice->BeginScene();
    }
}

void CVEngineManager::EndRender()
{
    if (g_bDeviceLost)
    {
        RestoreLostDevice();
        return;
    }

    if (g_nTimeFreeze == 1 || g_nTimeFreeze == 2)
        g_nTimeFreeze = 3;
    else
        g_nTimeFreeze = 0; // 0 stays; 3 and -1 end here

    if (!clear.render)
        return;

    g_PresentParams.sourceRect = nullptr;
    g_PresentParams.destRect = nullptr;
    g_PresentParams.destWindow = nullptr;
    g_PresentParams.present = 1;
    SendEvent(EE_BEFOREPRESENT, &g_PresentParams);
    g_pD3DDevice->EndScene();
    if (g_PresentParams.present)
    {
        const gfx::HResult hr = g_pD3DDevice->Present(g_PresentParams.sourceRect, g_PresentParams.destRect,
                                                      g_PresentParams.destWindow, nullptr);
        if (hr == gfx::Result::DeviceLost)
        {
            g_bDeviceLost = 1;
            InvalidateDeviceObjects();
        }
    }
}

void CVEngineManager::InvalidateDeviceObjects()
{
    CVParticleSystem::InvalidateDeviceObjects();
    CVGuiObject::InvalidateDeviceObjects();
    g_MaterialManager.InvalidateDeviceObjects(); // managed pool: nothing to release
    CVShadow::InvalidateDeviceObjects();
}

void CVEngineManager::RestoreLostDevice()
{
    if (!g_pD3DDevice || !g_bDeviceLost)
        return;
    os::Sleep(1000);
    const gfx::HResult hr = g_pD3DDevice->TestCooperativeLevel();
    if (hr == gfx::Result::DeviceNotReset)
    {
        InvalidateDeviceObjects();
        const gfx::HResult reset = Init(g_hWnd, g_SetupData.windowed, &g_SetupData.mode,
                                        static_cast<uint32_t>(g_SetupData.adapter), 1);
        // A reset that failed twice leaves the device unusable: stay lost and try again next
        // pass rather than draw with released buffers.
        if (gfx::Succeeded(reset))
            g_bDeviceLost = 0;
        g_Timer.Update();
        g_Timer.Update();
    }
    else
    {
        if (g_nTimeFreeze == 0)
            g_nTimeFreeze = 2;
        else if (g_nTimeFreeze == 2)
            g_nTimeFreeze = 1;
    }
}
