#pragma once
// The whole game application on the test backends: the program run as its entry function runs it,
// on scripted windows, the recording device, the input test backend, the pulled sound mixer and
// the scripted setup dialog, with message boxes captured, in a temporary folder that holds a small
// level ("player" and seven rings), the game's font and menu pictures, and an audio archive with
// every sound and music the game asks for.
//
// Time moves only when the test says so: every frame the clock goes on by a fixed step. The audio
// engine's fade worker is parked in its sleep from its first cycle on, so no fade moves unless the
// test steps the fades itself (CVAudioManager::RunFadeCycle); it is let go at the shutdown.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/CVAudioManager.h"
#include "audio/CVAudioObject.h"
#include "engine/core/CVApplication.h"
#include "engine/core/CVEngineManager.h"
#include "engine/core/EVEngineEvent.h"
#include "engine/core/SetupDialogTemplate.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVFileLib.h"
#include "game/CPLGame.h"
#include "game/CPLLevel.h"
#include "game/CPLMission.h"
#include "game/PLGlobals.h"
#include "input/CVInputManager.h"
#include "input/SKeyState.h"
#include "platform/dialog/ScriptedHost.h"
#include "platform/input/DInput.h"
#include "platform/input/Keys.h"
#include "platform/input/TestBackend.h"
#include "platform/os/Clock.h"
#include "platform/os/MessageBox.h"
#include "platform/sound/Mixer.h"
#include "tests/engine/core/EngineTestSupport.h"
#include "tests/engine/gui/GuiTestSupport.h"
#include "tests/game/GameFixture.h"
#include "tools/AudioFixtures.h"
#include "tools/ImageWriters.h"
#include "tools/LevelWriter.h"
#include "tools/MeshWriter.h"

namespace game_test
{

// The frame clock. Sleep on the thread that made the clock (the engine's start-up pause) returns
// at once; on any other thread (the fade worker) it parks until the clock is opened.
class ParkingClock : public os::ClockSource
{
public:
    int64_t Counter() override { return m_nTicks.load(); }
    uint32_t Milliseconds() override { return static_cast<uint32_t>(m_nTicks.load() / 10000); }
    void Sleep(uint32_t) override
    {
        if (std::this_thread::get_id() == m_Main)
            return;
        std::unique_lock<std::mutex> lock(m_Mutex);
        ++m_nParked;
        m_Cv.notify_all();
        m_Cv.wait(lock, [&] { return m_bOpen; });
        --m_nParked;
        lock.unlock();
        std::this_thread::yield();
    }
    void AdvanceSeconds(double seconds)
    {
        m_nTicks.fetch_add(static_cast<int64_t>(seconds * static_cast<double>(os::kPerformanceFrequency)));
    }
    // Returns once the fade worker sleeps (or the clock is open).
    void WaitUntilParked()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Cv.wait(lock, [&] { return m_nParked > 0 || m_bOpen; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bOpen = true;
        m_Cv.notify_all();
    }

private:
    const std::thread::id m_Main = std::this_thread::get_id();
    std::atomic<int64_t> m_nTicks{1000 * os::kPerformanceFrequency};
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    int m_nParked = 0;
    bool m_bOpen = false;
};

// The game with hooks in front of and behind its own event handling.
class HookedGame : public CPLGame
{
public:
    int OnEvent(int code, void* param) override
    {
        if (before)
            before(code, param);
        const int result = CPLGame::OnEvent(code, param);
        if (after)
            after(code, param);
        return result;
    }
    std::function<void(int, void*)> before;
    std::function<void(int, void*)> after;
};

// A fade as the object holds it: duration, end volume, start volume, end action.
struct FadeArgs
{
    float duration;
    int endVolume;
    int startVolume;
    int endAction;
    bool operator==(const FadeArgs& o) const
    {
        return duration == o.duration && endVolume == o.endVolume && startVolume == o.startVolume &&
               endAction == o.endAction;
    }
};

inline std::ostream& operator<<(std::ostream& out, const FadeArgs& f)
{
    return out << "{" << f.duration << " s, to " << f.endVolume << ", from " << f.startVolume << ", action "
               << f.endAction << "}";
}

// The running fade of `music`; none (duration -1) when it is not fading.
inline FadeArgs FadeOf(const CVAudioObject* music)
{
    if (!music || !music->fading)
        return {-1.0f, 0, 0, 0};
    return {music->fadeDuration, music->fadeEndVolume, music->fadeStartVolume, music->fadeEndAction};
}
constexpr FadeArgs kNoFade = {-1.0f, 0, 0, 0};

class GameApp : public ::testing::Test
{
protected:
    static constexpr double kFrame = 0.02;
    static constexpr float kWinSeconds = 0.25f; // the jingle's length

    void SetUp() override
    {
        wnd::Init(wnd::Backend::Scripted);
        gfx::SelectRecordingBackend();
        gfx::recording::Configure();
        snd::SelectBackend(snd::Backend::Pulled);
        ASSERT_TRUE(dinput::SelectBackend(dinput::Backend::Test));
        ResetEngineState();
        g_Timer.Release();
        g_Timer.Init();
        g_FpsTimer = 0.0f;
        g_FpsString[0] = 0;
        ASSERT_NO_FATAL_FAILURE(WriteData());
        m_pPreviousHost = dlg::SetHost(&host);
        m_Watched.assign(g_InputManager.watchedKeys, g_InputManager.watchedKeys + g_InputManager.watchedCount);
    }

    void TearDown() override
    {
        clock.Open();
        dlg::SetHost(m_pPreviousHost);
        // The game's shutdown released the input manager with its watch list; the other tests of
        // this program still read the keys the game objects fetched among the globals.
        // Its records still carry their watched flags, so they are cleared to be listed again.
        for (SKeyState* key : m_Watched)
            key->watched = 0;
        for (SKeyState* key : m_Watched)
            g_InputManager.WatchKey(key);
        g_InputManager.ReleaseAllKeys();
        g_InputManager.ClearEdges();
        ResetEngineState();
        g_EngineLog.Close();
        wnd::Shutdown();
    }

    // The game's files: the font and the menu pictures, the arrow, the level with the player's
    // box and seven ring slabs, and the audio archive. Tones: 0.5 s each, the jingle kWinSeconds.
    void WriteData()
    {
        gui_test::WriteFileBytes("bilder/arslefnt.bmp", gui_test::SheetBmp());
        tools::BmpImage picture;
        picture.width = picture.height = 8;
        picture.pixels.assign(64, 0x336699);
        gui_test::WriteFileBytes("bilder/main.bmp", tools::WriteBmp(picture));
        gui_test::WriteFileBytes("bilder/main256.bmp", tools::WriteBmp(picture));
        std::filesystem::create_directories("object");
        std::ofstream("object/arrow.x") << "xof 0303txt 0032\nMesh {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n"
                                           " 2; 3;0,1,2;, 3;0,2,1;;\n}\n";

        CVFileInMemory plane;
        tools::WriteMeshFile(plane, BoxMesh({-4, -1, -6}, {4, 1, 6}));
        ASSERT_TRUE(tools::SaveMeshLibrary("plane.lib", plane));
        CVFileInMemory ring;
        tools::WriteMeshFile(ring, BoxMesh({-60, -60, -2}, {60, 60, 2}));
        ASSERT_TRUE(tools::SaveMeshLibrary("ring.lib", ring));
        tools::SLevelFile level;
        tools::SObjectRecord player;
        player.name = "player";
        player.meshFile = "plane.lib";
        player.position = {0, 500, 0};
        player.isStatic = 0;
        player.collisionMode = 1;
        level.objects.push_back(player);
        for (int i = 1; i <= 7; ++i)
        {
            tools::SObjectRecord r;
            r.name = "ring0" + std::to_string(i);
            r.meshFile = "ring.lib";
            r.position = {0, 500, 1000.0f * static_cast<float>(i)};
            r.collisionMode = 1;
            level.objects.push_back(r);
        }
        std::filesystem::create_directories("data");
        ASSERT_TRUE(tools::SaveLevelFile("data/level.vlv", level));

        CVFileLib lib;
        const std::vector<uint8_t> tone = tools::MakeSineWav(22050, 441.0, 0.5, 0.5);
        const std::vector<uint8_t> win = tools::MakeSineWav(22050, 660.0, kWinSeconds, 0.5);
        for (const char* name : {"backmusic", "load", "engine", "explode", "wind", "ground", "ring"})
            ASSERT_EQ(lib.AddFileFromMemory(tone.data(), static_cast<uint32_t>(tone.size()), name, 0), 1);
        ASSERT_EQ(lib.AddFileFromMemory(win.data(), static_cast<uint32_t>(win.size()), "win", 0), 1);
        ASSERT_EQ(lib.Save("data/audio.vfl"), 1);
    }

    // Runs the program as its entry function does. `step` is called at the start of every frame
    // (the clock has moved on by one frame, the keys of the frame before are let go); keys pressed
    // there with Press() count in that frame. The run ends by itself after kMaxFrames.
    int RunGame(const std::function<void()>& step)
    {
        HookedGame game;
        m_pGame = &game;
        game.before = [&](int code, void* param)
        {
            if (code == EE_FRAMESTART)
            {
                if (frame == 0)
                    clock.WaitUntilParked(); // from now on no fade moves by itself
                clock.AdvanceSeconds(kFrame);
                ++frame;
                for (uint8_t key : m_Held)
                    dinput::test::Key(key, false);
                m_Held.clear();
                if (step)
                    step();
                if (frame >= kMaxFrames)
                    g_pEngineManager->quit = 1;
            }
            if (code == EE_SHUTDOWN)
            {
                shutdownSeen = true;
                if (onShutdown)
                    onShutdown();
                clock.Open(); // the audio engine's release waits for its worker
            }
            if (before)
                before(code, param);
        };
        game.after = [&](int code, void* param)
        {
            if (after)
                after(code, param);
        };
        static int instance = 0;
        const int result = g_pEngineManager->Run(&instance);
        m_pGame = nullptr;
        return result;
    }

    // A key pressed in this frame (down now, up at the next frame's start).
    void Press(uint8_t key)
    {
        dinput::test::Key(key, true);
        m_Held.push_back(key);
    }

    CPLGame& Game() { return *m_pGame; }

    // Cancels a music object's fade and puts it at `volume`, so the next fade's arguments show.
    static void Settle(CVAudioObject* music, int volume)
    {
        ASSERT_NE(music, nullptr);
        music->Fade(0.0f, 0, -1, 0);
        music->SetVolume(volume);
    }

    static constexpr int kMaxFrames = 2000;
    WorkingFolder folder;
    ParkingClock clock;
    os::ScopedClockSource scope{&clock};
    dlg::ScriptedHost host{{dlg::UserAction::Click(kIdStart)}};
    os::MessageBoxRecorder boxes;
    int frame = 0;
    bool shutdownSeen = false;
    std::function<void()> onShutdown;                // at event 24, before the game's handling
    std::function<void(int, void*)> before, after; // around every event of the game

private:
    dlg::Host* m_pPreviousHost = nullptr;
    HookedGame* m_pGame = nullptr;
    std::vector<uint8_t> m_Held;
    std::vector<SKeyState*> m_Watched;
};

} // namespace game_test
