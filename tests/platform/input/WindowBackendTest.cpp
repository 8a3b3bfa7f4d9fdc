// The input layer listening to the window layer (its scripted backend): key events and focus
// changes arrive when the message queue is pumped.

#include "platform/input/DInput.h"
#include "platform/input/Keys.h"
#include "platform/wnd/Backend.h"
#include "platform/wnd/MessageQueue.h"
#include "platform/wnd/ScriptedBackend.h"
#include "platform/wnd/Window.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

using namespace dinput;

namespace
{

// Hands every message to DefWindowProc; the window only has to exist so that its handle can be the
// keyboard's cooperative window.
wnd::LRESULT TestWndProc(wnd::HWND hwnd, wnd::UINT message, wnd::WPARAM wParam, wnd::LPARAM lParam)
{
    return wnd::DefWindowProc(hwnd, message, wParam, lParam);
}

class WindowBackendTest : public ::testing::Test
{
protected:
    // The scripted window layer comes up first and a window is created; only then is the window
    // input backend selected and the keyboard configured on that window with an 8-record buffer,
    // left unacquired for each test.
    void SetUp() override
    {
        ASSERT_TRUE(wnd::Init(wnd::Backend::Scripted));
        wnd::WndClassEx wc = {};
        wc.wndProc = &TestWndProc;
        wc.className = "InputTest";
        ASSERT_NE(wnd::RegisterClassEx(&wc), 0);
        hwnd =
            wnd::CreateWindowEx(0, "InputTest", "Input", wnd::WindowStyle::OverlappedWindow, 0, 0, 320, 240);
        ASSERT_NE(hwnd, nullptr);

        ASSERT_TRUE(SelectBackend(Backend::Window));
        ASSERT_EQ(DirectInput8Create(nullptr, Version, &di, nullptr), Result::Ok);
        ASSERT_EQ(di->CreateDevice(Guid::SysKeyboard, &keyboard, nullptr), Result::Ok);
        keyboard->SetDataFormat(&DfKeyboard);
        keyboard->SetCooperativeLevel(hwnd, Discl::NonExclusive | Discl::Foreground);
        PropDword prop = {{sizeof(PropDword), sizeof(PropHeader), 0, Ph::Device}, 8};
        ASSERT_EQ(keyboard->SetProperty(Prop::BufferSize, &prop.header), Result::Ok);
    }

    // The null checks cover a SetUp that stopped at a failed ASSERT before the objects were made;
    // the window layer is shut down last, after the input objects.
    void TearDown() override
    {
        if (keyboard)
            keyboard->Release();
        if (di)
            di->Release();
        wnd::Shutdown();
    }

    // Removes every queued message; the empty loop body is enough because, as the keys test shows,
    // looking at the queue already delivers its events to the input layer.
    void Pump()
    {
        wnd::Msg msg;
        while (wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove))
        {
        }
    }

    // `count` is reset to 8 before each call because GetDeviceData overwrites it with the number
    // of records filled.
    HRESULT Read(uint32_t& count, DeviceObjectData* records)
    {
        count = 8;
        return keyboard->GetDeviceData(sizeof(DeviceObjectData), records, &count, 0);
    }

    wnd::HWND hwnd = nullptr;
    DirectInput8* di = nullptr;
    Device* keyboard = nullptr;
};

// Queued events stay invisible until the queue is looked at; one NoRemove peek delivers all three,
// and the repeat is dropped, leaving Up and NumpadEnter.
TEST_F(WindowBackendTest, KeysArriveWhenTheQueueIsPumped)
{
    ASSERT_EQ(keyboard->Acquire(), Result::Ok); // a scripted window has the focus
    wnd::scripted::QueueKey(SDL_SCANCODE_UP, true);
    wnd::scripted::QueueKey(SDL_SCANCODE_UP, true, true);
    wnd::scripted::QueueKey(SDL_SCANCODE_KP_ENTER, true);

    DeviceObjectData records[8];
    uint32_t count;
    ASSERT_EQ(Read(count, records), Result::Ok);
    EXPECT_EQ(count, 0u); // nothing before the pump

    wnd::Msg msg;
    wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::NoRemove); // one look is enough
    ASSERT_EQ(Read(count, records), Result::Ok);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(records[0].ofs, Key::Up);
    EXPECT_EQ(records[0].data, kKeyDownBit);
    EXPECT_EQ(records[1].ofs, Key::NumpadEnter);
}

// A focus message for the window, once pumped, makes the next read report InputLost and refuses
// Acquire; a focus-gained message then lets Acquire succeed.
TEST_F(WindowBackendTest, FocusFollowsTheWindow)
{
    ASSERT_EQ(keyboard->Acquire(), Result::Ok);
    wnd::scripted::QueueFocus(hwnd, false);
    Pump();
    DeviceObjectData records[8];
    uint32_t count;
    EXPECT_EQ(Read(count, records), Result::InputLost);
    EXPECT_EQ(keyboard->Acquire(), Result::OtherAppHasPrio);

    wnd::scripted::QueueFocus(hwnd, true);
    Pump();
    EXPECT_EQ(keyboard->Acquire(), Result::Ok);
}

} // namespace
