// The input manager on the real window (SDL, needs a display such as Xvfb): a key press that SDL
// delivers to the window shows in the key record at the next update.

#include "input/CVInputManager.h"

#include "foundation/CVLog.h"
#include "platform/input/Keys.h"
#include "platform/wnd/Backend.h"
#include "platform/wnd/KeyboardSink.h"
#include "platform/wnd/MessageQueue.h"
#include "platform/wnd/Window.h"
#include "platform/wnd/WndNative.h"
#include "tests/support/Display.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

// Passes every message to the default procedure, so the test window needs no handling of its own.
wnd::LRESULT TestWndProc(wnd::HWND hwnd, wnd::UINT message, wnd::WPARAM wParam, wnd::LPARAM lParam)
{
    return wnd::DefWindowProc(hwnd, message, wParam, lParam);
}

// Removes and dispatches messages until PeekMessage finds none. Events pushed into SDL therefore
// reach the window before the next focus check or manager.Update.
void Pump()
{
    wnd::Msg msg;
    while (wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove))
        wnd::DispatchMessage(&msg);
}

// Queues a synthetic key event for this window only; nothing happens until Pump runs. A failing
// ASSERT here returns from this helper only, not from the test.
void PushKey(SDL_Window* window, SDL_Scancode scancode, bool down)
{
    SDL_Event e = {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    // The key code is derived from the scancode through the current layout, so the two fields
    // agree.
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

TEST(InputOnTheRealWindow, ASynthesizedKeyPressReachesTheKeyRecord)
{
    if (std::getenv("DISPLAY") == nullptr)
        PELORA_NO_DISPLAY() << "no display";
    ASSERT_TRUE(dinput::SelectBackend(dinput::Backend::Window));
    ASSERT_TRUE(wnd::Init(wnd::Backend::Sdl)) << "SDL video does not start";

    wnd::WndClassEx wc = {};
    wc.wndProc = &TestWndProc;
    wc.className = "InputWindowTest";
    ASSERT_NE(wnd::RegisterClassEx(&wc), 0);
    wnd::HWND hwnd =
        wnd::CreateWindowEx(0, "InputWindowTest", "Input",
                            wnd::WindowStyle::OverlappedWindow | wnd::WindowStyle::Visible, 0, 0, 320, 240);
    ASSERT_NE(hwnd, nullptr);
    SDL_Window* sdl = wnd::GetSdlWindow(hwnd);
    ASSERT_NE(sdl, nullptr);

    // Without a window manager the focus may never come; then SDL is told it came.
    for (int i = 0; i < 50 && !wnd::HasFocus(); ++i)
    {
        Pump();
        // At most 50 rounds of 10 ms, about half a second, before focus is forced below.
        SDL_Delay(10);
    }
    if (!wnd::HasFocus())
    {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(sdl);
        e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        SDL_PushEvent(&e);
        Pump();
    }
    ASSERT_TRUE(wnd::HasFocus());

    // The process id in the name keeps parallel runs from sharing one log file.
    const std::filesystem::path logPath =
        std::filesystem::temp_directory_path() / ("pelora_input_window_" + std::to_string(getpid()) + ".txt");
    CVLog engineLog;
    engineLog.Open(logPath.c_str());
    CVInputManager manager;
    // The key pointer is taken before Init, and the test reads it after every Update, so it must
    // stay valid across both.
    SKeyState* up = manager.GetKey(dinput::Key::Up);
    ASSERT_EQ(manager.Init(nullptr, hwnd, engineLog.GetShared(), 8, 8), 1);
    // A first update with nothing pressed fixes the baseline: Up is not held.
    EXPECT_EQ(manager.Update(), 1);
    EXPECT_EQ(up->down, 0);

    PushKey(sdl, SDL_SCANCODE_UP, true);
    Pump();
    EXPECT_EQ(manager.Update(), 1);
    // The update after the press reports both the edge (pressed) and the held state (down).
    EXPECT_EQ(up->pressed, 1);
    EXPECT_EQ(up->down, 1);

    PushKey(sdl, SDL_SCANCODE_UP, false);
    Pump();
    manager.Update();
    EXPECT_EQ(up->released, 1);
    EXPECT_EQ(up->down, 0);

    // The manager is released before the log it writes to is closed, and before the window it was
    // set up on is destroyed.
    manager.Release();
    engineLog.Close();
    std::filesystem::remove(logPath);
    wnd::DestroyWindow(hwnd);
    wnd::Shutdown();
}

} // namespace
