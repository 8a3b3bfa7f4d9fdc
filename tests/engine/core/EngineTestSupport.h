#pragma once
// Fixtures for the engine-core tests: a recording client, a fresh engine state on the scripted
// window backend, the recording device and a manual clock, in a temporary working folder.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/CVApplication.h"
#include "engine/core/CVCamera.h"
#include "engine/core/CVEngineGlobals.h"
#include "engine/core/CVEngineManager.h"
#include "engine/core/CVTimer.h"
#include "engine/core/EVEngineEvent.h"
#include "engine/core/SAdapterInfo.h"
#include "engine/core/SSetupData.h"
#include "engine/gui/CVGuiObject.h"
#include "engine/scene/CVShadow.h"
#include "engine/world/CVParticleSystem.h"
#include "foundation/CVLog.h"
#include "platform/gfx/GfxTesting.h"
#include "platform/os/Clock.h"
#include "platform/wnd/Backend.h"
#include "platform/wnd/Window.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/EngineState.h"

// The engine's client in tests: records every event and window message and lets a test act on
// them.
class TestApp : public CVApplication
{
public:
    struct Message
    {
        wnd::UINT message;
        wnd::WPARAM wParam;
    };

    int OnEvent(int code, void* param) override
    {
        events.push_back(code);
        if (code == EE_FRAMESTART)
            ++passes;
        if (code == EE_ERROR)
            errors.push_back(static_cast<SEngineError*>(param)->code);
        if (onEvent)
            onEvent(code, param);
        return 12345; // ignored by the engine
    }

    wnd::LRESULT WindowProc(wnd::HWND hwnd, wnd::UINT message, wnd::WPARAM wParam,
                            wnd::LPARAM lParam) override
    {
        messages.push_back({message, wParam});
        if (onMessage)
            onMessage(message, wParam);
        return CVApplication::WindowProc(hwnd, message, wParam, lParam);
    }

    int CountMessages(wnd::UINT message) const
    {
        int n = 0;
        for (const Message& m : messages)
            n += m.message == message ? 1 : 0;
        return n;
    }

    std::vector<int> events;
    std::vector<int> errors;
    std::vector<Message> messages;
    int passes = 0;
    std::function<void(int, void*)> onEvent;
    std::function<void(wnd::UINT, wnd::WPARAM)> onMessage;
};

// The events of one full pass.
inline std::vector<int> FullPass(bool drawn = true)
{
    if (drawn)
        return {EE_FRAMESTART,  EE_UPDATE,      EE_AFTERCOLLISION,
                EE_AFTERUPDATE, EE_BEFORECLEAR, EE_BEFOREPRESENT};
    return {EE_FRAMESTART, EE_UPDATE, EE_AFTERCOLLISION, EE_AFTERUPDATE, EE_BEFORECLEAR};
}

inline std::vector<int> Concat(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const std::vector<int>& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline std::vector<int> Repeat(const std::vector<int>& part, int times)
{
    std::vector<int> all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A temporary working folder (the engine writes "vokLog.txt" into the working folder).
class WorkingFolder
{
public:
    WorkingFolder()
    {
        m_Previous = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "pelora_core_XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_Path = pattern;
        std::filesystem::current_path(m_Path);
    }
    ~WorkingFolder()
    {
        std::filesystem::current_path(m_Previous);
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    const std::filesystem::path& Path() const { return m_Path; }

private:
    std::filesystem::path m_Previous;
    std::filesystem::path m_Path;
};

using test_support::LogTexts;
using test_support::ReadFileBytes;

inline bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& l : lines)
        if (l == text)
            return true;
    return false;
}

// Index of the first recorded device call starting with `prefix` at or after `from`; -1 if none.
inline int FindCall(const std::string& prefix, size_t from = 0)
{
    const std::vector<std::string>& calls = gfx::recording::Calls();
    for (size_t i = from; i < calls.size(); ++i)
        if (calls[i].rfind(prefix, 0) == 0)
            return static_cast<int>(i);
    return -1;
}

inline int CountCalls(const std::string& prefix)
{
    int n = 0;
    for (const std::string& c : gfx::recording::Calls())
        n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// A whole engine on the test backends: scripted windows, the recording device, a manual clock in
// a temporary folder. The client is made by MakeApp so a test can configure the backends first.
class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wnd::Init(wnd::Backend::Scripted);
        gfx::SelectRecordingBackend();
        gfx::recording::Configure();
        clock.SetTicks(1000 * os::kPerformanceFrequency);
        ResetEngineState();
        g_Timer.Release();
        g_Timer.Init(); // on the manual clock
    }

    void TearDown() override
    {
        // what a test left behind without the engine's shutdown
        if (g_pD3DDevice)
            g_pD3DDevice->Release();
        if (g_pD3D)
            g_pD3D->Release();
        g_pD3DDevice = nullptr;
        g_pD3D = nullptr;
        app.reset();
        ResetEngineState();
        g_EngineLog.Close();
        wnd::Shutdown();
    }

    TestApp& MakeApp()
    {
        app = std::make_unique<TestApp>();
        return *app;
    }

    // The whole run, as the entry function makes it.
    int Run()
    {
        static int instance = 0;
        return g_pEngineManager->Run(&instance);
    }

    // Ends the run in event 2 of pass `n`, so `n` passes run.
    void QuitInPass(int n)
    {
        app->onEvent = [this, n](int code, void*)
        {
            if (code == EE_FRAMESTART && app->passes == n)
                g_pEngineManager->quit = 1;
        };
    }

    std::vector<std::string> Log() const { return LogTexts(folder.Path() / "vokLog.txt"); }

    WorkingFolder folder;
    os::ManualClock clock;
    os::ScopedClockSource scope{&clock};
    std::unique_ptr<TestApp> app;
};
