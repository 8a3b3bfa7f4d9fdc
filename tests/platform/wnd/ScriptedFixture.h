/*
 * Gives the scripted-backend tests a common fixture. SetUp empties the shared message record,
 * starts the scripted backend, registers a class whose procedure is RecordingProc, and creates one
 * visible window at 100,100 sized 700 by 500. TearDown shuts the backend down. Tests read what the
 * procedure saw through SeenMessages and drain the queue with TakeAll.
 */
#pragma once
// A scripted backend with one window whose procedure records every message and passes it on to
// DefWindowProc, as the engine's does.

#include "platform/wnd/Backend.h"
#include "platform/wnd/MessageQueue.h"
#include "platform/wnd/Window.h"

#include <gtest/gtest.h>
#include <vector>

namespace wndtest
{

struct Seen
{
    wnd::HWND hwnd;
    wnd::UINT message;
    wnd::WPARAM wParam;
};

inline std::vector<Seen>& SeenMessages()
{
    // A function-local static, so the record outlives each test and is shared by every test in the
    // process; SetUp has to clear it.
    static std::vector<Seen> seen;
    return seen;
}

inline wnd::LRESULT RecordingProc(wnd::HWND hwnd, wnd::UINT message, wnd::WPARAM wParam, wnd::LPARAM lParam)
{
    SeenMessages().push_back({hwnd, message, wParam});
    // Close or Destroy posts a quit message, so a loop that pumps the queue ends the way the
    // engine's does.
    if (message == wnd::Message::Close || message == wnd::Message::Destroy)
        wnd::PostQuitMessage(0);
    return wnd::DefWindowProc(hwnd, message, wParam, lParam);
}

class ScriptedWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        SeenMessages().clear();
        ASSERT_TRUE(wnd::Init(wnd::Backend::Scripted));
        wnd::WndClassEx wc{};
        wc.style = wnd::ClassStyle::VRedraw | wnd::ClassStyle::HRedraw;
        wc.wndProc = RecordingProc;
        wc.className = "vok3DEngineWindowClass";
        ASSERT_NE(wnd::RegisterClassEx(&wc), 0);
        window = wnd::CreateWindowEx(0, "vok3DEngineWindowClass", "Pelora 3D",
                                     wnd::WindowStyle::Visible | wnd::WindowStyle::OverlappedWindow, 100, 100,
                                     700, 500);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override { wnd::Shutdown(); }

    // Takes every queued message, one at a time.
    std::vector<wnd::Msg> TakeAll()
    {
        std::vector<wnd::Msg> all;
        wnd::Msg msg;
        while (wnd::PeekMessage(&msg, nullptr, 0, 0, wnd::PeekFlags::Remove))
            all.push_back(msg);
        return all;
    }

    wnd::HWND window = nullptr;
};

} // namespace wndtest
