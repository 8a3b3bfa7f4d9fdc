// CVEngineManager: start-up, window procedure, device creation and reset, shutdown.
// The frame loop and device-loss handling are in CVEngineManagerLoop.cpp, the render settings
// and the level settings block in CVEngineManagerSettings.cpp.

#include "engine/core/CVEngineManager.h"

#include <algorithm> // Required for: std::stable_sort
#include <cstdio>    // Required for: std::snprintf
#include <cstring>   // Required for: std::strncpy
#include <ctime>     // Required for: std::time

#include "engine/core/CVApplication.h"         // Required for: g_pApplication
#include "engine/core/CVLightManager.h"        // Required for: g_LightManager
#include "engine/core/CVTimer.h"               // Required for: g_Timer
#include "engine/core/SAdapterInfo.h"          // Required for: g_Adapters, g_pCurrentAdapter
#include "engine/core/SSetupData.h"            // Required for: g_SetupData
#include "engine/gui/CVGuiObject.h"            // Required for: CVGuiObject::RestoreLostDevice
#include "engine/scene/CVMaterialManager.h"    // Required for: g_MaterialManager
#include "engine/scene/CVMeshManager.h"        // Required for: g_MeshManager, g_pDefaultMesh
#include "engine/scene/CVShadow.h"             // Required for: CVShadow::RestoreLostDevice
#include "engine/scene/CVTexture.h"            // Required for: CVTexture::ResetTextureCache
#include "engine/world/CVEnvironmentManager.h" // Required for: g_EnvironmentManager
#include "engine/world/CVParticleSystem.h"     // Required for: CVParticleSystem::RestoreLostDevice, InvalidateDeviceObjects
#include "foundation/CVLog.h"                  // Required for: g_EngineLog
#include "platform/os/BuildInfo.h"             // Required for: os::kBuildDate, os::kBuildTime
#include "platform/os/Clock.h"                 // Required for: os::Sleep
#include "platform/os/LastError.h"             // Required for: os::GetLastError
#include "platform/os/Memory.h"                // Required for: os::ReturnLargeBlocksWhenFreed
#include "platform/os/Random.h"                // Required for: os::srand
#include "platform/wnd/MessageQueue.h"         // Required for: wnd::PostQuitMessage
#include "platform/wnd/Window.h" // Required for: wnd::RegisterClassEx, wnd::CreateWindowEx, wnd::ShowCursor

namespace
{
// The same name is registered as the window class and passed to CreateWindowEx; the two must match
// for the window to be handled by WndProc.
constexpr const char kWindowClassName[] = "vok3DEngineWindowClass";
// Used as the window title whenever the client's EE_CREATEWINDOW handler leaves params.title null.
constexpr const char kDefaultTitle[] = "vok3D-Engine Application";

// While g_pApplication is null the event is dropped; the value OnEvent returns is never read.
void SendEvent(int code, void* param)
{
    if (g_pApplication)
        g_pApplication->OnEvent(code, param);
}

// Appends the modes of `format`, one per resolution: a mode repeating the size of the one
// appended before it in the same group (another refresh rate) is dropped.
void EnumerateModeGroup(uint32_t adapter, uint32_t format, uint32_t count,
                        std::vector<gfx::DisplayMode>& modes)
{
    // Only the previously appended mode is compared. For 640x480@60, 640x480@75, 800x600@60 two
    // entries are kept, while a size that comes back after a different size is appended again.
    // Starting at 0 x 0 keeps the first mode unless its size is zero.
    uint32_t lastWidth = 0;
    uint32_t lastHeight = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        gfx::DisplayMode mode{};
        g_pD3D->EnumAdapterModes(adapter, format, i, &mode);
        if (mode.Width == lastWidth && mode.Height == lastHeight)
            continue;
        // A mode picked from this list reaches Init with rate 0, and Init passes that rate to
        // FullScreen_RefreshRateInHz as it stands.
        mode.RefreshRate = 0;
        modes.push_back(mode);
        lastWidth = mode.Width;
        lastHeight = mode.Height;
    }
}

// The first of the formats that has modes, with its mode count; the last format when none has.
uint32_t FirstFormatWithModes(uint32_t adapter, const uint32_t (&formats)[3], uint32_t& count)
{
    // count is overwritten on every try, so when no format has modes it ends as the last format's
    // count of 0 and EnumerateModeGroup appends nothing.
    for (uint32_t format : formats)
    {
        count = g_pD3D->GetAdapterModeCount(adapter, format);
        if (count > 0)
            return format;
    }
    return formats[2];
}
} // namespace

CVEngineManager::CVEngineManager(CVApplication* application)
{
    // The seed is the wall time in whole seconds, so two runs started within the same second get
    // the same random sequence.
    os::srand(static_cast<uint32_t>(std::time(nullptr)));
    fog = SFogParams{};
    clear = SClearParams{}; // filled by BeginRender before each use
    // The pointer is stored while the CVApplication constructor is still running; this constructor
    // sends no event through it.
    g_pApplication = application;
    // WndProc sets it on close messages. InitDevice reads it after EE_INITDEVICE, so a client
    // handler that sets it cancels device creation.
    quit = 0;
}

// Each call overwrites the global g_EngineError, and the EE_ERROR handler receives that same
// record. A text longer than the buffer is cut and always terminated.
void CVEngineManager::ReportError(int code, const char* text)
{
    g_EngineError.code = code;
    std::strncpy(g_EngineError.text, text, sizeof(g_EngineError.text) - 1);
    g_EngineError.text[sizeof(g_EngineError.text) - 1] = '\0';
    g_EngineLog.Print(g_EngineError.text);
    SendEvent(EE_ERROR, &g_EngineError);
}

int CVEngineManager::Run(HINSTANCE instance)
{
    // Loading holds whole files and pictures for a moment; their pages are to go back when
    // they are freed, not to stay with the process for the rest of the run.
    os::ReturnLargeBlocksWhenFreed();
    g_EngineLog.Open("vokLog.txt");
    g_EngineLog.Printf("Starting vok3D-Engine, Version: %s %s Release", os::kBuildDate, os::kBuildTime);
    os::Sleep(1000);
    // A null instance ends the run before any window or device exists.
    if (!instance)
    {
        g_EngineLog.Print("FEHLER in CVEngineManager::Run(): hInst==0!");
        return 1;
    }
    g_hInstance = instance;
    if (!CreateEngineWindow())
        return 1; // no loop and no shutdown: the log stays open
    // Release runs only after MainLoop returns, and Run returns MainLoop's result unchanged.
    int result = MainLoop();
    Release();
    return result;
}

int CVEngineManager::CreateEngineWindow()
{
    // Zero-initialised, so a client that leaves width and height at 0 gets the screen-relative
    // size below, and x and y stay 0 unless it sets them.
    SWindowParams params{};
    params.classStyle = wnd::ClassStyle::VRedraw | wnd::ClassStyle::HRedraw;
    params.background = 6;
    params.title = nullptr;
    SendEvent(EE_CREATEWINDOW, &params);

    wnd::WndClassEx wc{};
    wc.style = params.classStyle;
    wc.wndProc = &CVEngineManager::WndProc;
    wc.iconId = params.iconId;
    // The small icon uses the same resource id as the large one; smallIcon only decides whether it
    // is set.
    wc.smallIconId = params.smallIcon ? params.iconId : 0;
    wc.cursorId = params.cursorId;
    wc.background = params.background;
    wc.className = kWindowClassName;
    if (!wnd::RegisterClassEx(&wc))
    {
        g_EngineLog.Printf(
            "FEHLER in CVEngineManger::CreateEngineWindow(): Konnte Klasse nicht registrieren, "
            "Fehlercode: %u",
            os::GetLastError());
        return 0;
    }

    // Three quarters of the screen, truncated: a 1080-pixel-high screen gives a height of 810.
    if (params.height == 0)
        params.height = static_cast<int>(wnd::GetSystemMetrics(wnd::SystemMetric::CyScreen) * 0.75);
    if (params.width == 0)
        params.width = static_cast<int>(wnd::GetSystemMetrics(wnd::SystemMetric::CxScreen) * 0.75);

    // The client's title pointer is read during this call, so it must still be valid when
    // EE_CREATEWINDOW returns.
    g_hWnd = wnd::CreateWindowEx(0, kWindowClassName, params.title ? params.title : kDefaultTitle,
                                 wnd::WindowStyle::Visible | wnd::WindowStyle::OverlappedWindow, params.x,
                                 params.y, params.width, params.height);
    if (!g_hWnd)
    {
        g_EngineLog.Printf("FEHLER in CVEngineManger::CreateEngineWindow(): Konnte Fenster nicht erstellen, "
                           "Fehlercode: %u",
                           os::GetLastError());
        return 0;
    }
    return 1;
}

wnd::LRESULT CVEngineManager::WndProc(wnd::HWND hwnd, wnd::UINT message, wnd::WPARAM wParam,
                                      wnd::LPARAM lParam)
{
    // Any of the three messages sets quit and posts a quit message. Close and Destroy can both
    // arrive during one shutdown, so this can run more than once. ShowCursor(true) balances the
    // hide that InitDevice performs for full screen.
    if (message == wnd::Message::Destroy || message == wnd::Message::Close || message == wnd::Message::Quit)
    {
        if (g_pEngineManager)
            g_pEngineManager->quit = 1;
        wnd::ShowCursor(true);
        wnd::PostQuitMessage(0);
    }
    // Characters are stored only while g_bTextInput is set and the buffer has room; once
    // g_nTextInput reaches kTextInputSize, later characters are dropped. Only the low byte is
    // kept, so wParam 0x263A stores 0x3A.
    if (message == wnd::Message::Char && g_bTextInput && g_nTextInput < kTextInputSize)
    {
        g_TextInput[g_nTextInput] = static_cast<char>(wParam & 0xFF);
        g_nTextInput += 1;
    }
    // Every message, including the close messages handled above, still goes on to the application
    // or the default procedure.
    if (!g_pApplication)
        return wnd::DefWindowProc(hwnd, message, wParam, lParam);
    return g_pApplication->WindowProc(hwnd, message, wParam, lParam);
}

int CVEngineManager::InitD3D()
{
    // Init refuses to run until this has set g_pD3D, so InitD3D must be called first.
    g_pD3D = gfx::Direct3DCreate9(gfx::SdkVersion);
    if (!g_pD3D)
    {
        ReportError(3, "FEHLER in CVEngineManager::InitD3D(): D3D konnte nicht initialisiert werden");
        return 0;
    }

    // Each array is in order of preference; FirstFormatWithModes takes the first entry that
    // reports modes.
    static constexpr uint32_t kFormats32[3] = {gfx::Format::X8R8G8B8, gfx::Format::A8R8G8B8,
                                               gfx::Format::A2B10G10R10};
    static constexpr uint32_t kFormats16[3] = {gfx::Format::R5G6B5, gfx::Format::A1R5G5B5,
                                               gfx::Format::X1R5G5B5};

    // Adapters are pushed in ordinal order, so the index in g_Adapters is the adapter number that
    // InitDevice checks and Init uses.
    const uint32_t adapterCount = g_pD3D->GetAdapterCount();
    for (uint32_t adapter = 0; adapter < adapterCount; ++adapter)
    {
        SAdapterInfo info{};
        g_pD3D->GetAdapterIdentifier(adapter, 0, &info.identifier);
        g_pD3D->GetDeviceCaps(adapter, gfx::DevType::Hal, &info.caps);

        uint32_t count32 = 0;
        const uint32_t format32 = FirstFormatWithModes(adapter, kFormats32, count32);
        // The group's first format was asked first: when another one was taken, it had none.
        const uint32_t countX8 = format32 == gfx::Format::X8R8G8B8 ? count32 : 0;
        EnumerateModeGroup(adapter, format32, count32, info.modes);

        uint32_t count16 = 0;
        const uint32_t format16 = FirstFormatWithModes(adapter, kFormats16, count16);
        EnumerateModeGroup(adapter, format16, count16, info.modes);

        // Uses countX8, not count32. An adapter whose 32-bit modes come only from A8R8G8B8 or
        // A2B10G10R10 and that has no 16-bit modes is logged here even though its modes were
        // added.
        if (countX8 == 0 && count16 == 0)
            g_EngineLog.Printf("FEHLER bei Enumeration von Device %i: es konnten keine passenden Videomodi "
                               "gefunden werden!",
                               static_cast<int>(adapter));

        // 16-bit formats have the smaller numbers, so they come first.
        std::stable_sort(info.modes.begin(), info.modes.end(),
                         [](const gfx::DisplayMode& a, const gfx::DisplayMode& b)
                         {
                             // Modes with the larger format value come first; within a format,
                             // width and then height ascend. The sort is stable, so equal keys
                             // keep their enumeration order.
                             if (a.Format != b.Format)
                                 return a.Format > b.Format;
                             if (a.Width != b.Width)
                                 return a.Width < b.Width;
                             return a.Height < b.Height;
                         });
        // g_pCurrentAdapter points into this vector, so every adapter must be added before Init
        // takes that pointer; a later push_back could move the elements.
        g_Adapters.push_back(std::move(info));
    }
    return 1;
}

void CVEngineManager::InitDevice()
{
    // These defaults go to the client: windowed, on the engine window, adapter 0, no mode, no
    // behaviour flags.
    SDeviceSettings settings{};
    settings.windowed = 1;
    settings.window = g_hWnd;
    settings.mode = nullptr;
    settings.adapter = 0;
    settings.behaviourFlags = 0;
    SendEvent(EE_INITDEVICE, &settings);

    if (quit)
        return; // the client cancelled
    if (!settings.windowed)
        wnd::ShowCursor(false);
    // The adapter id is checked against the enumerated list. An invalid id is reported through
    // EE_ERROR and no device is made.
    if (g_Adapters.empty() || settings.adapter >= g_Adapters.size())
    {
        char text[512];
        std::snprintf(text, sizeof(text), "FEHLER in CVEngineManager::InitDevice(): %i: ungültige Adapter-Id",
                      static_cast<int>(settings.adapter));
        ReportError(2, text);
        return;
    }
    // fallbackMode lives inside settings, so the pointer stays valid through Init. In windowed
    // mode the zero mode makes Init read the desktop mode. In full screen, 800x600 R5G6B5 is first
    // checked by CheckDeviceType.
    if (!settings.mode)
    {
        if (settings.windowed)
            settings.fallbackMode = gfx::DisplayMode{0, 0, 0, 0}; // the desktop's mode
        else
            settings.fallbackMode = gfx::DisplayMode{800, 600, 0, gfx::Format::R5G6B5};
        settings.mode = &settings.fallbackMode;
    }
    Init(settings.window, settings.windowed, settings.mode, settings.adapter, settings.behaviourFlags);
    g_EngineError.code = 0;
}

gfx::HResult CVEngineManager::Init(wnd::HWND window, int windowed, const gfx::DisplayMode* mode,
                                   uint32_t adapter, uint32_t behaviourFlags)
{
    if (!g_pD3D)
    {
        g_EngineLog.Print("FEHLER in CVEngineManager::Init(): D3D noch nicht initialisiert! Bitte zuerst "
                          "InitD3D() aufrufen!");
        return 1;
    }
    // Null for an adapter outside the list; the depth test then falls back to gfx::ZBuffer::True.
    g_pCurrentAdapter = adapter < g_Adapters.size() ? &g_Adapters[adapter] : nullptr;

    // A call made while a device exists resets that device instead of creating a second one, so
    // the device-bound objects are invalidated first.
    const bool reset = g_pD3DDevice != nullptr;
    if (reset)
        InvalidateDeviceObjects();

    gfx::DisplayMode displayMode = mode ? *mode : gfx::DisplayMode{0, 0, 0, 0};
    gfx::HResult hr = gfx::Result::Ok;
    // The given mode is used only for a full-screen call with a nonzero format. Windowed calls, or
    // a format of 0, take the adapter's current display mode, and any size in mode is ignored.
    if (!windowed && mode && mode->Format != 0)
    {
        hr = g_pD3D->CheckDeviceType(adapter, gfx::DevType::Hal, displayMode.Format, displayMode.Format, 0);
        if (gfx::Failed(hr))
        {
            g_EngineLog.Printf("FEHLER beim initialisieren von D3D: Displayformat ungueltig %ix%ix%i!",
                               static_cast<int>(displayMode.Width), static_cast<int>(displayMode.Height),
                               static_cast<int>(displayMode.Format));
            return hr;
        }
    }
    else
    {
        hr = g_pD3D->GetAdapterDisplayMode(adapter, &displayMode);
        if (gfx::Failed(hr))
        {
            g_EngineLog.Print("GetAdapterDisplayMode failed.");
            return hr;
        }
    }

    g_EngineLog.Printf("Gonna init Device with: %ix%ix%i@%iHz; Windowed=%s; Adapter=%i",
                       static_cast<int>(displayMode.Width), static_cast<int>(displayMode.Height),
                       static_cast<int>(displayMode.Format), static_cast<int>(displayMode.RefreshRate),
                       windowed ? "true" : "false", static_cast<int>(adapter));

    // g_SetupData records the mode actually used; for a windowed device this is the desktop's
    // mode.
    g_SetupData.adapter = static_cast<int32_t>(adapter);
    g_SetupData.mode = displayMode;
    g_SetupData.windowed = windowed;

    g_ZBufferType = (g_pCurrentAdapter && (g_pCurrentAdapter->caps.RasterCaps & gfx::RasterCaps::WBuffer))
                        ? static_cast<int>(gfx::ZBuffer::UseW)
                        : static_cast<int>(gfx::ZBuffer::True);

    gfx::PresentParameters pp{};
    // A windowed device gets 0 x 0, so its back buffer takes the size of the window's client area.
    pp.BackBufferWidth = windowed ? 0 : displayMode.Width;
    pp.BackBufferHeight = windowed ? 0 : displayMode.Height;
    pp.BackBufferFormat = displayMode.Format;
    pp.BackBufferCount = 2;
    pp.MultiSampleType = 0;
    pp.MultiSampleQuality = 0;
    pp.SwapEffect = gfx::SwapEffect::Flip;
    pp.hDeviceWindow = window;
    pp.Windowed = windowed;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = gfx::Format::D16;
    pp.Flags = 0;
    pp.FullScreen_RefreshRateInHz = windowed ? 0 : displayMode.RefreshRate;
    pp.PresentationInterval = gfx::PresentInterval::Default;

    if (reset)
    {
        hr = g_pD3DDevice->Reset(&pp);
        if (gfx::Failed(hr))
        {
            // Set before the second attempt. It stays -1 only if the retry fails too; a successful
            // retry sets 3 below.
            g_nTimeFreeze = -1;
            g_EngineLog.Printf("ResetDevice failed. Return Code: %i, backbuffer-count: %i", hr,
                               static_cast<int>(pp.BackBufferCount));
            g_EngineLog.Print("Noch ein Versuch");
            hr = g_pD3DDevice->Reset(&pp);
            if (gfx::Failed(hr))
            {
                g_EngineLog.Printf("Wieder fehlgeschlagen, schade. Return Code: %i, backbuffer-count: %i", hr,
                                   static_cast<int>(pp.BackBufferCount));
                return hr;
            }
        }
        g_nTimeFreeze = 3;
    }
    else
    {
        hr = g_pD3D->CreateDevice(adapter, gfx::DevType::Hal, window, gfx::Create::SoftwareVertexProcessing,
                                  &pp, &g_pD3DDevice);
        if (gfx::Failed(hr))
        {
            // Cleared after each failed attempt so that no device is left behind and the next Init
            // creates a device rather than resetting one.
            g_pD3DDevice = nullptr;
            g_nTimeFreeze = -1;
            g_EngineLog.Printf("CreateDevice failed. Return Code: %i, backbuffer-count: %i", hr,
                               static_cast<int>(pp.BackBufferCount));
            g_EngineLog.Print("Noch ein Versuch");
            hr = g_pD3D->CreateDevice(adapter, gfx::DevType::Hal, window,
                                      gfx::Create::SoftwareVertexProcessing, &pp, &g_pD3DDevice);
            if (gfx::Failed(hr))
            {
                g_pD3DDevice = nullptr;
                g_EngineLog.Printf("Wieder fehlgeschlagen, schade. Return Code: %i, backbuffer-count: %i", hr,
                                   static_cast<int>(pp.BackBufferCount));
                return hr;
            }
        }
        g_nTimeFreeze = 0;
    }

    // Device creation and Reset both leave render states at their defaults, so the depth settings
    // are applied again on each path.
    g_pD3DDevice->SetRenderState(gfx::RenderState::ZEnable, static_cast<uint32_t>(g_ZBufferType));
    g_pD3DDevice->SetRenderState(gfx::RenderState::ZFunc, gfx::Cmp::LessEqual);

    g_LightManager.ApplyDefaultLight();
    g_LightManager.SetLight(0, 1);

    for (uint32_t stage = 0; stage < 8; ++stage)
        SetTextureFilter(stage, gfx::TexFilter::Linear);

    // The default material and mesh are made once; g_pDefaultMesh survives resets, so later calls
    // skip this.
    if (!g_pDefaultMesh)
    {
        g_MaterialManager.CreateDefaultMaterial();
        g_MeshManager.CreateDefaultMesh();
    }

    // Only after a reset: these objects were invalidated at the start of this call and are rebuilt
    // for the reset device.
    if (reset)
    {
        if (fog.enabled)
        {
            fog.enabled = 0; // so that SetFog sends FOGENABLE to the reset device
            SetFog(1, fog.colour, fog.mode, fog.start, fog.end);
        }
        CVParticleSystem::RestoreLostDevice();
        CVGuiObject::RestoreLostDevice();
        CVTexture::ResetTextureCache();
        CVShadow::RestoreLostDevice();
    }

    // The time spent here must not count as frame time.
    g_Timer.Update();
    g_Timer.Update();
    return hr;
}

void CVEngineManager::Release()
{
    // Sent first, while the device still exists, so the client's handler can release what it
    // holds.
    SendEvent(EE_SHUTDOWN, nullptr);
    g_Timer.Release();
    if (g_pD3DDevice)
    {
        // Unbinds index, stream and texture stages 0 to 3 so the device holds no bound buffers or
        // textures when it is released.
        g_pD3DDevice->SetIndices(nullptr);
        g_pD3DDevice->SetStreamSource(0, nullptr, 0, 0);
        for (uint32_t stage = 0; stage < 4; ++stage)
            g_pD3DDevice->SetTexture(stage, nullptr);
    }
    // The pointer into g_Adapters is cleared before the vector is emptied and its memory freed.
    g_pCurrentAdapter = nullptr;
    g_Adapters.clear();
    g_Adapters.shrink_to_fit();
    g_EnvironmentManager.Release();
    // A restore after a reset makes the shared particle buffer again even without any particle
    // system; a default-pool buffer must not outlive the device.
    CVParticleSystem::InvalidateDeviceObjects();
    if (g_pD3DDevice)
    {
        // The device is released before the Direct3D object that created it.
        g_pD3DDevice->Release();
        g_pD3DDevice = nullptr;
    }
    if (g_pD3D)
    {
        g_pD3D->Release();
        g_pD3D = nullptr;
    }
    g_EngineLog.Print("VEngine beendet");
    // Closed last, after the final message, so every shutdown step above can still log.
    g_EngineLog.Close();
}
