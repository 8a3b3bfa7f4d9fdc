#pragma once
// One recording device for the whole fuzz run; its call log is cleared after every input.

#include <cstdlib>

#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"

inline gfx::Device* FuzzDevice()
{
    static gfx::Driver* driver = nullptr; // kept, so that nothing made here counts as leaked
    static gfx::Device* device = []
    {
        gfx::SelectRecordingBackend();
        gfx::recording::Configure();
        driver = gfx::Direct3DCreate9(gfx::SdkVersion);
        if (!driver)
            std::abort();
        static int window;
        gfx::PresentParameters pp{};
        pp.Windowed = 1;
        pp.SwapEffect = gfx::SwapEffect::Discard;
        gfx::Device* d = nullptr;
        if (driver->CreateDevice(0, gfx::DevType::Hal, reinterpret_cast<wnd::HWND>(&window),
                                 gfx::Create::SoftwareVertexProcessing, &pp, &d) != gfx::Result::Ok)
            std::abort();
        return d;
    }();
    return device;
}
