/*
 * Checks the scripted backend through the ScriptedWindow fixture: the window's rectangles, the
 * screen metrics the test can set, the cursor show counter, the error codes of failed registration
 * and creation, and the listeners told of a window going. GoingListener registers itself in its
 * constructor and removes itself in its destructor. On each call it records the handle, whether
 * IsWindow still holds, and the last message RecordingProc saw.
 */
#include "ScriptedFixture.h"

#include "platform/os/LastError.h"
#include "platform/wnd/ScriptedBackend.h"
#include "platform/wnd/WndNative.h"

#include <vector>

namespace
{

using wndtest::ScriptedWindow;

TEST_F(ScriptedWindow, HasTheOuterRectangleItWasCreatedWith)
{
    wnd::Rect outer{}, client{};
    ASSERT_TRUE(wnd::GetWindowRect(window, &outer));
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.top, 100);
    // Right and bottom are left and top plus the size: 100 + 700 = 800 and 100 + 500 = 600.
    EXPECT_EQ(outer.right, 800);
    EXPECT_EQ(outer.bottom, 600);
    ASSERT_TRUE(wnd::GetClientRect(window, &client));
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.right, 700);
    EXPECT_EQ(client.bottom, 500);
    EXPECT_EQ(wnd::GetSdlWindow(window), nullptr); // no SDL window behind a scripted one
    EXPECT_EQ(wnd::GetBackend(), wnd::Backend::Scripted);
}

TEST_F(ScriptedWindow, ScreenSizeIsWhatTheTestSets)
{
    EXPECT_EQ(wnd::GetSystemMetrics(wnd::SystemMetric::CxScreen), 1280);
    EXPECT_EQ(wnd::GetSystemMetrics(wnd::SystemMetric::CyScreen), 1024);
    wnd::scripted::SetScreenSize(800, 600);
    EXPECT_EQ(wnd::GetSystemMetrics(wnd::SystemMetric::CxScreen), 800);
    EXPECT_EQ(wnd::GetSystemMetrics(wnd::SystemMetric::CyScreen), 600);
    // A metric number other than the two screen sizes gives 0.
    EXPECT_EQ(wnd::GetSystemMetrics(42), 0);
}

TEST_F(ScriptedWindow, ShowCursorCountsAndReportsTheCounter)
{
    // The counter starts at 0. False lowers it and true raises it by one, and each call returns
    // the new value: 0 becomes -1, then -2, then -1, 0 and 1.
    EXPECT_EQ(wnd::ShowCursor(false), -1);
    EXPECT_EQ(wnd::ShowCursor(false), -2);
    EXPECT_EQ(wnd::ShowCursor(true), -1);
    EXPECT_EQ(wnd::ShowCursor(true), 0);
    EXPECT_EQ(wnd::ShowCursor(true), 1);
    wnd::Shutdown();
    ASSERT_TRUE(wnd::Init(wnd::Backend::Scripted));
    EXPECT_EQ(wnd::ShowCursor(true), 1); // a new start begins at 0
}

TEST_F(ScriptedWindow, RegistrationAndCreationFailuresGiveCodes)
{
    wnd::WndClassEx wc{};
    wc.wndProc = wndtest::RecordingProc;
    // This name differs from the fixture's class only in letter case, yet it counts as the same
    // class.
    wc.className = "VOK3DENGINEWINDOWCLASS";
    EXPECT_EQ(wnd::RegisterClassEx(&wc), 0);
    EXPECT_EQ(os::GetLastError(), os::ErrorCode::ClassAlreadyExists);

    wc.className = "other";
    wc.wndProc = nullptr;
    EXPECT_EQ(wnd::RegisterClassEx(&wc), 0);
    EXPECT_EQ(os::GetLastError(), os::ErrorCode::InvalidParameter);
    EXPECT_EQ(wnd::RegisterClassEx(nullptr), 0);

    EXPECT_EQ(wnd::CreateWindowEx(0, "unknown", "t", 0, 0, 0, 10, 10), nullptr);
    EXPECT_EQ(os::GetLastError(), os::ErrorCode::CannotFindWndClass);
    EXPECT_EQ(wnd::CreateWindowEx(0, nullptr, "t", 0, 0, 0, 10, 10), nullptr);
}

// What a window-going listener hears: the window, whether it was still live, and the last message
// its procedure had then.
struct Going
{
    wnd::HWND hwnd;
    bool live;
    wnd::UINT lastMessage;
};

struct GoingListener
{
    GoingListener() { wnd::AddWindowGoingListener(&GoingListener::Hear, this); }
    ~GoingListener() { wnd::RemoveWindowGoingListener(&GoingListener::Hear, this); }
    static void Hear(void* user, wnd::HWND hwnd)
    {
        const auto& seen = wndtest::SeenMessages();
        // Records 0 when nothing has been seen yet.
        static_cast<GoingListener*>(user)->heard.push_back(
            {hwnd, wnd::IsWindow(hwnd), seen.empty() ? 0u : seen.back().message});
    }
    std::vector<Going> heard;
};

// Every window is heard of before it goes, while its handle is live: on DestroyWindow after its
// Destroy message, on Shutdown each window left. A removed listener hears nothing.
TEST_F(ScriptedWindow, WindowGoingListenersHearOfEachWindowWhileItIsLive)
{
    GoingListener listener, removed;
    // Removed before any window goes, so its record must stay empty.
    wnd::RemoveWindowGoingListener(&GoingListener::Hear, &removed);
    wnd::HWND other = wnd::CreateWindowEx(0, "vok3DEngineWindowClass", "other", 0, 0, 0, 10, 10);
    ASSERT_NE(other, nullptr);

    ASSERT_TRUE(wnd::DestroyWindow(window));
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].hwnd, window);
    EXPECT_TRUE(listener.heard[0].live);
    EXPECT_EQ(listener.heard[0].lastMessage, wnd::Message::Destroy);

    // Shutdown is called here, while `listener` is still registered, so it hears of `other`, the
    // one window left. TearDown's Shutdown follows later.
    wnd::Shutdown();
    ASSERT_EQ(listener.heard.size(), 2u);
    EXPECT_EQ(listener.heard[1].hwnd, other);
    EXPECT_TRUE(listener.heard[1].live);
    EXPECT_TRUE(removed.heard.empty());
}

} // namespace
