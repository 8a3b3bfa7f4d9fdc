// The real backend under a display (the suite runs under Xvfb): a window where it was asked for,
// SDL's close and text events arriving as the engine's messages.

#include "platform/wnd/Backend.h"
#include "platform/wnd/KeyboardSink.h"
#include "platform/wnd/MessageQueue.h"
#include "platform/wnd/Window.h"
#include "platform/wnd/WndNative.h"
#include "tests/support/Display.h"

#include <SDL.h>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{

std::vector<wnd::UINT> g_Seen;

wnd::LRESULT EngineLikeProc(wnd::HWND hwnd, wnd::UINT message, wnd::WPARAM wParam, wnd::LPARAM lParam)
{
    g_Seen.push_back(message);
    if (message == wnd::Message::Close || message == wnd::Message::Destroy)
        wnd::PostQuitMessage(0);
    return wnd::DefWindowProc(hwnd, message, wParam, lParam);
}

// Takes messages until one with `message` arrives (dispatching each, as the engine does); one
// that never comes is ctest's timeout. Returns the messages of that number seen on the way,
// itself included.
std::vector<wnd::Msg> PumpUntil(wnd::UINT message)
{
    std::vector<wnd::Msg> matching;
    for (;;)
    {
        wnd::Msg msg{};
        if (!wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove))
        {
            SDL_Delay(5);
            continue;
        }
        wnd::TranslateMessage(&msg);
        if (msg.message == message)
            matching.push_back(msg);
        wnd::DispatchMessage(&msg);
        if (msg.message == message)
            break;
    }
    return matching;
}

void PushWindowEvent(SDL_Window* window, Uint8 event)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window);
    e.window.event = event;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushText(SDL_Window* window, const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(window);
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushKey(SDL_Window* window, SDL_Scancode scancode)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(window);
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

std::vector<int> g_SinkKeys;

bool StartSdl()
{
    const bool started = wnd::Init(wnd::Backend::Sdl);
    const char* driver = started ? SDL_GetCurrentVideoDriver() : nullptr;
    if (driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0))
        return true;
    wnd::Shutdown();
    return false;
}

// SDL turns these into an SDL_QUIT event that nobody reads unless it is told not to: the game
// could then not be stopped from the terminal.
TEST(SdlWindow, InterruptAndTerminateStillEndTheProcess)
{
    if (!StartSdl())
        PELORA_NO_DISPLAY() << "needs a display (run under xvfb-run)";
    wnd::Shutdown();
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // SDL and X run threads of their own
    struct Case
    {
        int signal;
        bool soundToo; // the sound layer starts SDL's audio after the window, which also
                       // starts SDL's events
    };
    for (const Case c : {Case{SIGINT, false}, Case{SIGTERM, false}, Case{SIGTERM, true}})
    {
        SCOPED_TRACE(testing::Message() << c.signal << (c.soundToo ? " with sound" : ""));
        EXPECT_EXIT(
            {
                std::signal(c.signal, SIG_DFL); // a shell may start us with SIGINT ignored
                StartSdl();
                setenv("SDL_AUDIODRIVER", "dummy", 1);
                if (c.soundToo && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
                    std::exit(2);
                std::raise(c.signal);
                std::exit(0);
            },
            testing::KilledBySignal(c.signal), "");
    }
}

TEST(SdlWindow, OpensWhereAskedAndDeliversCloseTextAndKeys)
{
    if (!StartSdl())
        PELORA_NO_DISPLAY() << "needs a display (run under xvfb-run)";
    wnd::WndClassEx wc{};
    wc.wndProc = EngineLikeProc;
    wc.className = "vok3DEngineWindowClass";
    ASSERT_NE(wnd::RegisterClassEx(&wc), 0);
    wnd::HWND hwnd = wnd::CreateWindowEx(0, "vok3DEngineWindowClass", "Prüfung",
                                         wnd::WindowStyle::Visible | wnd::WindowStyle::OverlappedWindow, 100,
                                         100, 700, 500);
    ASSERT_NE(hwnd, nullptr);
    SDL_Window* sdl = wnd::GetSdlWindow(hwnd);
    ASSERT_NE(sdl, nullptr);
    EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL, 0u);
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Pr\xC3\xBC"
                                          "fung");
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_EQ(wnd::GetSystemMetrics(wnd::SystemMetric::CxScreen),
              desktop.w); // 1280 x 1024 under the suite's Xvfb
    EXPECT_EQ(wnd::GetSystemMetrics(wnd::SystemMetric::CyScreen), desktop.h);

    wnd::Rect outer{}, client{};
    ASSERT_TRUE(wnd::GetWindowRect(hwnd, &outer));
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.top, 100);
    EXPECT_EQ(outer.right, 800);
    EXPECT_EQ(outer.bottom, 600);
    ASSERT_TRUE(wnd::GetClientRect(hwnd, &client));
    EXPECT_EQ(client.right, 700); // no window manager, no frame
    EXPECT_EQ(client.bottom, 500);

    // "ä" typed: one Char with its Windows-1252 byte.
    PushText(sdl, "\xC3\xA4");
    auto chars = PumpUntil(wnd::Message::Char);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].wParam, 0xE4u);
    EXPECT_EQ(chars[0].hwnd, hwnd);
    wnd::Msg msg{};
    while (wnd::PeekMessage(&msg, nullptr, wnd::Message::Char, wnd::Message::Char, wnd::PeekFlags::Remove))
        ADD_FAILURE() << "extra Char " << msg.wParam;

    // Return pressed: the sink hears it at once, KeyDown translates to Char 13.
    g_SinkKeys.clear();
    wnd::SetKeyboardSink([](void*, const wnd::KeyEvent& e) { g_SinkKeys.push_back(e.sdlScancode); }, nullptr);
    PushKey(sdl, SDL_SCANCODE_RETURN);
    auto keys = PumpUntil(wnd::Message::KeyDown);
    wnd::SetKeyboardSink(nullptr, nullptr);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].wParam, wnd::VirtualKey::Return);
    EXPECT_EQ(g_SinkKeys, std::vector<int>{SDL_SCANCODE_RETURN});
    auto enter = PumpUntil(wnd::Message::Char);
    ASSERT_EQ(enter.size(), 1u);
    EXPECT_EQ(enter[0].wParam, 13u);

    // The window's close button: Close, and through DefWindowProc, Destroy.
    g_Seen.clear();
    PushWindowEvent(sdl, SDL_WINDOWEVENT_CLOSE);
    ASSERT_EQ(PumpUntil(wnd::Message::Close).size(), 1u);
    std::vector<wnd::UINT> lifecycle;
    for (wnd::UINT m : g_Seen)
        if (m == wnd::Message::Close || m == wnd::Message::Destroy)
            lifecycle.push_back(m);
    EXPECT_EQ(lifecycle, (std::vector<wnd::UINT>{wnd::Message::Close, wnd::Message::Destroy}));
    EXPECT_FALSE(wnd::IsWindow(hwnd));
    EXPECT_EQ(wnd::GetSdlWindow(hwnd), nullptr);

    // The drain after the loop ends on the quit message.
    int result = 1;
    for (int i = 0; i < 100 && result != 0; ++i)
        result = wnd::GetMessage(&msg, nullptr, 0, 0);
    EXPECT_EQ(result, 0);
    wnd::Shutdown();
}

// SDL may still hold input for a window when the engine destroys it; that input must not turn
// up as another window's messages. The key still reaches the sink, so no key stays held down.
TEST(SdlWindow, InputPendingForADestroyedWindowReachesNoOtherWindow)
{
    if (!StartSdl())
        PELORA_NO_DISPLAY() << "needs a display (run under xvfb-run)";
    wnd::WndClassEx wc{};
    wc.wndProc = EngineLikeProc;
    wc.className = "vok3DEngineWindowClass";
    ASSERT_NE(wnd::RegisterClassEx(&wc), 0);
    wnd::HWND stays =
        wnd::CreateWindowEx(0, "vok3DEngineWindowClass", "bleibt", wnd::WindowStyle::Visible, 0, 0, 200, 150);
    wnd::HWND goes =
        wnd::CreateWindowEx(0, "vok3DEngineWindowClass", "geht", wnd::WindowStyle::Visible, 300, 0, 200, 150);
    ASSERT_NE(stays, nullptr);
    ASSERT_NE(goes, nullptr);
    wnd::Msg msg{};
    while (wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove)) // the windows' own events
    {
    }

    g_SinkKeys.clear();
    wnd::SetKeyboardSink([](void*, const wnd::KeyEvent& e) { g_SinkKeys.push_back(e.sdlScancode); }, nullptr);
    PushText(wnd::GetSdlWindow(goes), "x");
    PushKey(wnd::GetSdlWindow(goes), SDL_SCANCODE_A);
    ASSERT_TRUE(wnd::DestroyWindow(goes));
    PushText(wnd::GetSdlWindow(stays), "y"); // a marker: everything before it has been pumped
    const auto chars = PumpUntil(wnd::Message::Char);
    wnd::SetKeyboardSink(nullptr, nullptr);

    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].wParam, static_cast<wnd::WPARAM>('y'));
    while (wnd::PeekMessage(&msg, nullptr, wnd::Message::KeyDown, wnd::Message::Char, wnd::PeekFlags::Remove))
        ADD_FAILURE() << "message " << msg.message << " for the remaining window";
    EXPECT_EQ(g_SinkKeys, std::vector<int>{SDL_SCANCODE_A});
    wnd::Shutdown();
}

} // namespace
