#pragma once
// The recording device as g_pD3DDevice for a whole fuzz run.

#include "engine/core/CVEngineGlobals.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"

namespace fuzz_support
{

// Selects the recording backend and creates a windowed device into g_pD3DDevice; false if that
// fails. Call once per run.
inline bool StartRecordingDevice()
{
    gfx::recording::Configure();
    gfx::SelectRecordingBackend();
    static gfx::Driver* driver = gfx::Direct3DCreate9(gfx::SdkVersion); // kept for the whole run
    if (!driver)
        return false;
    gfx::PresentParameters pp{};
    pp.Windowed = 1;
    pp.SwapEffect = gfx::SwapEffect::Discard;
    static int window;
    return driver->CreateDevice(0, gfx::DevType::Hal, reinterpret_cast<wnd::HWND>(&window),
                                gfx::Create::SoftwareVertexProcessing, &pp, &g_pD3DDevice) == gfx::Result::Ok;
}

} // namespace fuzz_support
