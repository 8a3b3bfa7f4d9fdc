// A process that opens the real window and OpenGL device, draws one cleared frame and exits. Run by
// check-leaks.sh under the test command's sanitizer settings: it must exit clean, and with the
// argument "leak" it also loses one allocation of its own, which the leak check must still report.

#include <cstdio>  // Required for: std::printf
#include <cstring> // Required for: std::strcmp

#include "platform/gfx/Gfx.h"
#include "tests/support/GlWindow.h"

namespace
{

// Our own code, called from our own stack: a leak here is never a third-party leftover.
__attribute__((noinline)) void PeloraLeakProbeLosesABlock()
{
    static volatile char* lost;
    lost = new char[4096];
    lost[0] = 1;
    lost = nullptr; // no pointer left anywhere
}

} // namespace

int main(int argc, char** argv)
{
    const bool leak = argc > 1 && std::strcmp(argv[1], "leak") == 0;
    wnd::HWND hwnd = test_support::OpenPixelWindow("PeloraLeakProbe", "leak probe", 64);
    if (!hwnd)
    {
        std::printf("leak probe: no window\n");
        return 2;
    }
    gfx::SelectBackend(gfx::Backend::OpenGl);
    gfx::Driver* driver = gfx::Direct3DCreate9(gfx::SdkVersion);
    gfx::Device* device = nullptr;
    gfx::PresentParameters pp{};
    pp.Windowed = 1;
    pp.SwapEffect = gfx::SwapEffect::Discard;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = gfx::Format::D16;
    if (!driver || driver->CreateDevice(0, gfx::DevType::Hal, hwnd, gfx::Create::SoftwareVertexProcessing, &pp,
                                        &device) != gfx::Result::Ok)
    {
        std::printf("leak probe: no device\n");
        return 2;
    }
    device->Clear(0, nullptr, gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xff336699, 1.0f, 0);
    device->BeginScene();
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    if (leak)
        PeloraLeakProbeLosesABlock();
    device->Release();
    driver->Release();
    test_support::ClosePixelWindow(hwnd);
    std::printf("leak probe: done\n");
    return 0;
}
