// The real backend under a display (the suite runs under Xvfb): what the X server shows of a
// window's class, read back through X itself: the icon as _NET_WM_ICON, and the cursor over the
// window (through XFixes, with the pointer moved into it).

#include "platform/wnd/Backend.h"
#include "platform/wnd/MessageQueue.h"
#include "platform/wnd/Window.h"
#include "platform/wnd/WindowLook.h"
#include "platform/wnd/WndNative.h"
#include "tests/support/Display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

wnd::LRESULT PlainProc(wnd::HWND hwnd, wnd::UINT m, wnd::WPARAM w, wnd::LPARAM l)
{
    return wnd::DefWindowProc(hwnd, m, w, l);
}

// Writes a width by height PNG of one colour under `name` in the working folder. The assert inside
// this void helper ends only the helper, not the test.
void WriteIconFile(const std::string& name, int width, int height, uint32_t argb)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, argb);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    // PNG_FORMAT_BGRA takes each pixel's bytes as B, G, R, A. On a little-endian machine a uint32
    // 0xAARRGGBB lies in memory as exactly those bytes, so `argb` is the pixel's ARGB value.
    image.format = PNG_FORMAT_BGRA;
    ASSERT_TRUE(png_image_write_to_file(&image, name.c_str(), 0, pixels.data(), 0, nullptr));
}

// The X connection and window SDL uses for `hwnd`.
bool X11Of(wnd::HWND hwnd, Display** display, ::Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // A window without an SDL window behind it gives false here, as does any video subsystem other
    // than X11.
    SDL_Window* sdl = wnd::GetSdlWindow(hwnd);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *window = info.info.x11.window;
    return true;
}

class SdlWindowLook : public testing::Test
{
protected:
    void SetUp() override
    {
        // Overwrite flag 0 keeps a video driver already set in the environment.
        setenv("SDL_VIDEODRIVER", "x11", 0); // _NET_WM_ICON and XFixes are X's
        if (!std::getenv("DISPLAY") || !wnd::Init(wnd::Backend::Sdl))
            PELORA_NO_DISPLAY() << "needs a display (run under xvfb-run)";
        // mkdtemp fills in the X's in place. The new folder then becomes the working folder, where
        // the icon file is written under a relative name.
        char pattern[] = "/tmp/pelora-sdllook-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }

    void TearDown() override
    {
        wnd::Shutdown();
        // `folder` stays empty when SetUp ended before mkdtemp; in that case the working folder
        // was never changed and `previous` was never set.
        if (!folder.empty())
        {
            std::filesystem::current_path(previous);
            std::filesystem::remove_all(folder);
        }
    }

    wnd::HWND Open(int iconId, int cursorId)
    {
        // Counts across all tests of the process, so each window gets a class name not yet
        // registered, for example in the cursor test, which opens three windows in one start.
        static int classes = 0;
        const std::string name = "sdllook" + std::to_string(++classes);
        wnd::WndClassEx wc{};
        wc.wndProc = PlainProc;
        wc.className = name.c_str();
        wc.iconId = iconId;
        wc.smallIconId = iconId;
        wc.cursorId = cursorId;
        if (!wnd::RegisterClassEx(&wc))
            return nullptr;
        return wnd::CreateWindowEx(0, name.c_str(), "Pelora 3D",
                                   wnd::WindowStyle::Visible | wnd::WindowStyle::OverlappedWindow, 100, 100,
                                   300, 200);
    }

    // The window's _NET_WM_ICON: width, height, then the pixels; empty without one.
    static std::vector<unsigned long> IconProperty(wnd::HWND hwnd)
    {
        Display* display = nullptr;
        ::Window window = 0;
        std::vector<unsigned long> values;
        if (!X11Of(hwnd, &display, &window))
            return values;
        XSync(display, False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
        // Asks for up to 1 << 20 32-bit items of type CARDINAL without deleting the property. Xlib
        // hands format-32 items back as C longs, hence the copy into unsigned long.
        if (XGetWindowProperty(display, window, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data && format == 32)
        {
            const unsigned long* longs = reinterpret_cast<const unsigned long*>(data);
            values.assign(longs, longs + count);
        }
        if (data)
            XFree(data);
        return values;
    }

    // The highest alpha among the pixels of the cursor the server shows with the pointer in the
    // middle of the window; -1 when it cannot be asked.
    static int CursorAlphaOver(wnd::HWND hwnd)
    {
        Display* display = nullptr;
        ::Window window = 0;
        int event = 0, error = 0;
        if (!X11Of(hwnd, &display, &window) || !XFixesQueryExtension(display, &event, &error))
            return -1;
        // The window must be mapped before the pointer can be in it; however long the server
        // takes, a window that is never mapped is ctest's timeout.
        for (;;)
        {
            XWindowAttributes attributes{};
            XGetWindowAttributes(display, window, &attributes);
            if (attributes.map_state == IsViewable)
                break;
            wnd::Msg msg{};
            wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove);
            SDL_Delay(10);
        }
        // With no source window, the pointer moves to 150,100 relative to `window`, the middle of
        // its 300 by 200 size.
        XWarpPointer(display, None, window, 0, 0, 0, 0, 150, 100);
        XSync(display, False);
        wnd::Msg msg{};
        // Takes every pending message so the backend handles the pointer's arrival. The XSync
        // after it lets the server finish any requests that causes before the cursor image is
        // read.
        while (wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove))
        {
        }
        XSync(display, False);
        XFixesCursorImage* image = XFixesGetCursorImage(display);
        if (!image)
            return -1;
        int alpha = 0;
        // A cursor whose pixels are all transparent gives 0; any pixel with alpha raises the
        // result above 0.
        for (int i = 0; i < image->width * image->height; ++i)
            alpha = std::max(alpha, static_cast<int>((image->pixels[i] >> 24) & 0xFF));
        XFree(image);
        return alpha;
    }

    std::filesystem::path folder;
    std::filesystem::path previous;
};

TEST_F(SdlWindowLook, TheIconFileIsTheWindowsIcon)
{
    WriteIconFile("icon107.png", 48, 32, 0xFF336699u);
    wnd::HWND hwnd = Open(107, 32512);
    ASSERT_NE(hwnd, nullptr);
    const std::vector<unsigned long> icon = IconProperty(hwnd);
    // Two values for width and height, then 48 × 32 = 1536 pixels, 1538 in all. The first and the
    // last pixel are checked below.
    ASSERT_EQ(icon.size(), 2u + 48u * 32u);
    EXPECT_EQ(icon[0], 48u);
    EXPECT_EQ(icon[1], 32u);
    // The mask keeps the low 32 bits of each long, where the ARGB pixel sits.
    EXPECT_EQ(icon[2] & 0xFFFFFFFFu, 0xFF336699u);
    EXPECT_EQ(icon.back() & 0xFFFFFFFFu, 0xFF336699u);
}

TEST_F(SdlWindowLook, WithoutTheIconFileTheWindowOpensWithoutAnIcon)
{
    wnd::HWND hwnd = Open(107, 32512);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IconProperty(hwnd).empty());
}

TEST_F(SdlWindowLook, ClassCursorZeroShowsNoCursorAndAnArrowClassShowsOne)
{
    struct Case
    {
        int cursorId;
        bool visible;
    };
    // Cursor 0 comes both before and after the other id, so a window without a cursor is also
    // checked right after one that had one.
    for (const Case c : {Case{0, false}, Case{32512, true}, Case{0, false}})
    {
        SCOPED_TRACE(c.cursorId);
        wnd::HWND hwnd = Open(0, c.cursorId);
        ASSERT_NE(hwnd, nullptr);
        const int alpha = CursorAlphaOver(hwnd);
        ASSERT_GE(alpha, 0) << "XFixes answers";
        if (c.visible)
            EXPECT_GT(alpha, 0);
        else
            EXPECT_EQ(alpha, 0);
        // Each case's window goes before the next opens at the same place.
        wnd::DestroyWindow(hwnd);
    }
}

} // namespace
