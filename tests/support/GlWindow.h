#pragma once
// The real window the OpenGL pixel tests draw into (the suite runs under Xvfb). One per test suite:
// starting SDL's video again and again is slow and, under Xvfb, now and then refused.

#include <cstdlib>

#include "platform/wnd/Backend.h"
#include "platform/wnd/Window.h"

namespace test_support
{

inline wnd::LRESULT QuietProc(wnd::HWND hwnd, wnd::UINT m, wnd::WPARAM w, wnd::LPARAM l)
{
    return wnd::DefWindowProc(hwnd, m, w, l);
}

// A visible popup window of `size` x `size` pixels on SDL's X11 video; nullptr without a display or
// when the video does not start.
inline wnd::HWND OpenPixelWindow(const char* className, const char* title, int size)
{
    if (!std::getenv("DISPLAY"))
        return nullptr;
    setenv("SDL_VIDEODRIVER", "x11", 0); // Xvfb's; SDL would try Wayland first
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt)
        started = wnd::Init(wnd::Backend::Sdl);
    if (!started)
        return nullptr;
    wnd::WndClassEx wc{};
    wc.wndProc = QuietProc;
    wc.className = className;
    wnd::RegisterClassEx(&wc);
    return wnd::CreateWindowEx(0, className, title, wnd::WindowStyle::Visible | wnd::WindowStyle::Popup, 0, 0,
                               size, size);
}

// SDL's video stays up to the end of the program: stopping it unloads Mesa's driver, and the leak
// checker could then no longer name the library that its left-overs come from.
inline void ClosePixelWindow(wnd::HWND& hwnd)
{
    if (hwnd)
        wnd::DestroyWindow(hwnd);
    hwnd = nullptr;
}

} // namespace test_support
