// The OpenGL driver: SDL's displays as adapters with their modes and caps, the GL context a device
// draws with, and present parameters onto the window.

#include "platform/gfx/gl/GlDriver.h"

#include <algorithm> // Required for: std::sort, std::unique, std::max
#include <cstdio>    // Required for: snprintf, sscanf, fprintf
#include <cstring>   // Required for: strlen, strstr
#include <string>    // Required for: std::string
#include <tuple>     // Required for: std::tuple
#include <vector>    // Required for: std::vector

#include "platform/gfx/GfxTesting.h"       // Required for: HideGlExtension
#include "platform/gfx/detail/Backends.h"  // Required for: CreateGlDriver
#include "platform/gfx/detail/Resources.h" // Required for: MaxLights, MaxStages
#include "platform/gfx/gl/GlDevice.h"
#include "platform/os/Libraries.h"  // Required for: KeepLoadedLibraries
#include "platform/wnd/WndNative.h" // Required for: GetSdlWindow

namespace gfx
{

namespace gl
{

namespace
{

int s_windowedW = 0, s_windowedH = 0; // the window's size before it went full screen
std::string s_hiddenExtension;        // HideGlExtension: what the next devices act as if missing

// A whole name in the extension string (one may be the start of another: ..._s3tc, ..._s3tc_srgb).
bool HasExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    const size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length)
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0'))
            return true;
    return false;
}

// An extension in the list, or one the context's version (major * 10 + minor) has built in from
// `core` on (0: never); HideGlExtension hides both.
bool Has(const char* list, const char* name, int version, int core)
{
    if (s_hiddenExtension == name)
        return false;
    return (core > 0 && version >= core) || HasExtension(list, name);
}

// The window system changes the size after the call; the back buffer must see the new one.
// Bounded: a window manager may refuse the size, and then the viewport is scaled instead.
void WaitForDrawable(SDL_Window* window, int w, int h)
{
    for (int i = 0; i < 100; ++i)
    {
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        if (w <= 0 || h <= 0 || (dw == w && dh == h))
            return;
        SDL_PumpEvents(); // events stay queued for the window layer
        SDL_Delay(5);
    }
}

class GlDriver final : public Driver
{
public:
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    uint32_t GetAdapterCount() override { return uint32_t(std::max(SDL_GetNumVideoDisplays(), 0)); }

    HResult GetAdapterIdentifier(uint32_t adapter, uint32_t, AdapterIdentifier* id) override
    {
        if (adapter >= GetAdapterCount() || !id)
            return Result::InvalidCall;
        *id = AdapterIdentifier{};
        const char* name = SDL_GetDisplayName(int(adapter));
        std::snprintf(id->Description, sizeof id->Description, "OpenGL %s", name ? name : "display");
        std::snprintf(id->Driver, sizeof id->Driver, "pelora-gl");
        std::snprintf(id->DeviceName, sizeof id->DeviceName, "DISPLAY%u", adapter + 1);
        return Result::Ok;
    }

    HResult GetDeviceCaps(uint32_t adapter, uint32_t type, Caps* caps) override
    {
        if (adapter >= GetAdapterCount() || !caps)
            return Result::InvalidCall;
        if (type != DevType::Hal)
            return Result::NotAvailable;
        *caps = Caps{};
        caps->DeviceType = DevType::Hal;
        caps->AdapterOrdinal = adapter;
        caps->RasterCaps = RasterCaps::ZTest | RasterCaps::FogTable | RasterCaps::FogVertex; // no w-buffer
        caps->MaxTextureWidth = MaxTextureSize;
        caps->MaxTextureHeight = MaxTextureSize;
        caps->MaxActiveLights = detail::MaxLights;
        caps->MaxTextureBlendStages = detail::MaxStages;
        caps->MaxSimultaneousTextures = detail::MaxStages;
        caps->MaxPrimitiveCount = 0xFFFFF;
        caps->MaxVertexIndex = 0xFFFF;
        caps->MaxStreams = 1;
        caps->MaxPointSize = MaxPointSize;
        return Result::Ok;
    }

    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override
    {
        return uint32_t(Modes(adapter, format).size());
    }

    HResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, DisplayMode* out) override
    {
        std::vector<DisplayMode> modes = Modes(adapter, format);
        if (mode >= modes.size() || !out)
            return Result::InvalidCall;
        *out = modes[mode];
        return Result::Ok;
    }

    HResult GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) override
    {
        SDL_DisplayMode m;
        if (adapter >= GetAdapterCount() || !mode)
            return Result::InvalidCall;
        if (SDL_GetDesktopDisplayMode(int(adapter), &m) != 0)
            return Result::NotAvailable;
        *mode = DisplayMode{uint32_t(m.w), uint32_t(m.h), uint32_t(std::max(m.refresh_rate, 0)),
                            SDL_BITSPERPIXEL(m.format) == 16 ? Format::R5G6B5 : Format::X8R8G8B8};
        return Result::Ok;
    }

    HResult CheckDeviceType(uint32_t adapter, uint32_t type, uint32_t display, uint32_t back,
                            int32_t windowed) override
    {
        if (adapter >= GetAdapterCount())
            return Result::InvalidCall;
        if (type != DevType::Hal || (display != Format::X8R8G8B8 && display != Format::R5G6B5))
            return Result::NotAvailable;
        bool backOk = back == display || (display == Format::X8R8G8B8 && back == Format::A8R8G8B8) ||
                      (windowed && back == Format::Unknown);
        return backOk ? Result::Ok : Result::NotAvailable;
    }

    HResult CreateDevice(uint32_t adapter, uint32_t type, wnd::HWND focus, uint32_t, PresentParameters* pp,
                         Device** out) override
    {
        if (out)
            *out = nullptr;
        if (!out || !pp || adapter >= GetAdapterCount())
            return Result::InvalidCall;
        if (type != DevType::Hal)
            return Result::NotAvailable;
        wnd::HWND hwnd = pp->hDeviceWindow ? pp->hDeviceWindow : focus;
        SDL_Window* window = wnd::GetSdlWindow(hwnd);
        if (!window)
            return Result::InvalidCall;
        if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) || DeviceAlive())
            return Result::NotAvailable;

        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (!context)
        {
            std::fprintf(stderr, "gfx: no OpenGL context: %s\n", SDL_GetError());
            return Result::NotAvailable;
        }
        os::KeepLoadedLibraries(); // the context may have loaded more of the driver
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        int major = 0, minor = 0;
        if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2 || major * 10 + minor < 21)
        {
            SDL_GL_DeleteContext(context);
            return Result::NotAvailable;
        }
        const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        const int versionNumber = major * 10 + minor;
        Features features;
        features.bgraColors = Has(ext, "GL_EXT_vertex_array_bgra", versionNumber, 32);
        features.s3tc = Has(ext, "GL_EXT_texture_compression_s3tc", versionNumber, 0);
        features.rgb565 = Has(ext, "GL_ARB_ES2_compatibility", versionNumber, 41);

        PresentParameters resolved = *pp;
        resolved.hDeviceWindow = hwnd;
        HResult r = ApplyPresentParameters(window, resolved);
        *pp = resolved;
        if (Failed(r))
        {
            SDL_GL_MakeCurrent(window, nullptr);
            SDL_GL_DeleteContext(context);
            return r;
        }
        *out = MakeDevice(hwnd, window, context, resolved, features);
        // The point program is the one program the device compiles, and it is built now: the
        // compiler's own tables (Mesa keeps every built-in function of the language, megabytes)
        // may go. Should anything compile later, the driver makes them again.
        if (features.rgb565) // the same extension brings both
            glReleaseShaderCompiler();
        return Result::Ok;
    }

private:
    ~GlDriver() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    std::vector<DisplayMode> Modes(uint32_t adapter, uint32_t format)
    {
        std::vector<DisplayMode> out;
        if (adapter >= GetAdapterCount() || (format != Format::X8R8G8B8 && format != Format::R5G6B5))
            return out;
        // Every SDL mode in both formats: GL draws either way.
        int n = SDL_GetNumDisplayModes(int(adapter));
        for (int i = 0; i < n; ++i)
        {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(int(adapter), i, &m) == 0 && m.w > 0 && m.h > 0)
                out.push_back(
                    DisplayMode{uint32_t(m.w), uint32_t(m.h), uint32_t(std::max(m.refresh_rate, 0)), format});
        }
        auto key = [](const DisplayMode& m) { return std::tuple(m.Width, m.Height, m.RefreshRate); };
        std::sort(out.begin(), out.end(),
                  [&](const DisplayMode& a, const DisplayMode& b) { return key(a) < key(b); });
        out.erase(std::unique(out.begin(), out.end(),
                              [&](const DisplayMode& a, const DisplayMode& b) { return key(a) == key(b); }),
                  out.end());
        return out;
    }

    uint32_t refs_ = 1;
};

} // namespace

HResult ApplyPresentParameters(SDL_Window* window, PresentParameters& pp)
{
    if (pp.BackBufferCount > 3)
    {
        pp.BackBufferCount = 3;
        return Result::InvalidCall;
    }
    if (pp.BackBufferCount == 0)
        pp.BackBufferCount = 1;
    if (pp.Windowed)
    {
        int w = 0, h = 0;
        if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)
        {
            SDL_SetWindowFullscreen(window, 0);
            if (s_windowedW > 0 && s_windowedH > 0)
                SDL_SetWindowSize(window, s_windowedW, s_windowedH); // without a window manager
            WaitForDrawable(window, s_windowedW, s_windowedH);
        }
        SDL_GL_GetDrawableSize(window, &w, &h);
        if (pp.BackBufferWidth == 0)
            pp.BackBufferWidth = static_cast<uint32_t>(std::max(w, 1));
        if (pp.BackBufferHeight == 0)
            pp.BackBufferHeight = static_cast<uint32_t>(std::max(h, 1));
        if (pp.BackBufferFormat == Format::Unknown)
        {
            SDL_DisplayMode desktop;
            int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
            pp.BackBufferFormat =
                SDL_GetDesktopDisplayMode(display, &desktop) == 0 && SDL_BITSPERPIXEL(desktop.format) == 16
                    ? Format::R5G6B5
                    : Format::X8R8G8B8;
        }
    }
    else if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0)
        return Result::InvalidCall;
    if (pp.BackBufferFormat != Format::X8R8G8B8 && pp.BackBufferFormat != Format::A8R8G8B8 &&
        pp.BackBufferFormat != Format::R5G6B5)
        return Result::InvalidCall;
    if (pp.BackBufferWidth > 16384 || pp.BackBufferHeight > 16384)
        return Result::InvalidCall;
    if (!pp.Windowed)
    {
        SDL_DisplayMode mode{};
        mode.format = pp.BackBufferFormat == Format::R5G6B5 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
        mode.w = static_cast<int>(pp.BackBufferWidth);
        mode.h = static_cast<int>(pp.BackBufferHeight);
        mode.refresh_rate = static_cast<int>(pp.FullScreen_RefreshRateInHz);
        if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN))
            SDL_GL_GetDrawableSize(window, &s_windowedW, &s_windowedH);
        if (SDL_SetWindowDisplayMode(window, &mode) != 0 ||
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0)
            return Result::NotAvailable;
        WaitForDrawable(window, mode.w, mode.h);
    }
    // Immediate presents without waiting; every other interval waits for the display.
    SDL_GL_SetSwapInterval(pp.PresentationInterval == PresentInterval::Immediate ? 0 : 1);
    return Result::Ok;
}

} // namespace gl

namespace detail
{

Driver* CreateGlDriver()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    return new gl::GlDriver;
}

} // namespace detail

void HideGlExtension(const char* name)
{
    gl::s_hiddenExtension = name ? name : "";
}

} // namespace gfx
