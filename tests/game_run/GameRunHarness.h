// The harness for running the whole game in a test: the frame clock, the driven game, the
// keyboard, the autopilot, and the fixture that runs the program on a copy of the data set.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/CVAudioManager.h"
#include "engine/core/CVApplication.h"
#include "engine/core/CVEngineGlobals.h"
#include "engine/core/CVEngineManager.h"
#include "engine/core/CVTimer.h"
#include "engine/core/EVEngineEvent.h"
#include "engine/core/SetupDialogTemplate.h"
#include "engine/scene/CV3DObject.h"
#include "game/CPLGame.h"
#include "game/CPLHighscoreEntry.h"
#include "game/CPLHighscoreList.h"
#include "game/CPLLevel.h"
#include "game/CPLLevelTarget.h"
#include "game/CPLMission.h"
#include "game/CPLPlane.h"
#include "game/PLGlobals.h"
#include "platform/dialog/ScriptedHost.h"
#include "platform/gfx/Gfx.h"
#include "platform/input/DInput.h"
#include "platform/input/Keys.h"
#include "platform/input/TestBackend.h"
#include "platform/os/Clock.h"
#include "platform/os/MessageBox.h"
#include "platform/sound/Mixer.h"
#include "platform/wnd/Backend.h"
#include "platform/wnd/MessageQueue.h"
#include "tests/engine/core/EngineTestSupport.h"
#include "tests/platform/gfx/GlFixture.h"
#include "tests/support/KeyBoard.h"
#include "tests/support/Display.h"

namespace gamerun
{


constexpr double kFrame = 0.02; // seconds per frame
constexpr float kPi = 3.14159265f;

inline float Wrap(float a)
{
    while (a > kPi)
        a -= 2 * kPi;
    while (a < -kPi)
        a += 2 * kPi;
    return a;
}

inline float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The frame clock: time moves only by whole frames, which the test advances. Unlike the manual
// clock its Sleep does not move time (the audio engine's fade worker sleeps in a loop on its own
// thread); it yields for a moment of real time.
class FrameClock : public os::ClockSource
{
public:
    int64_t Counter() override { return m_nTicks.load(); }
    uint32_t Milliseconds() override { return static_cast<uint32_t>(m_nTicks.load() / 10000); }
    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms < 20 ? ms : 20)); }
    void AdvanceSeconds(double seconds)
    {
        m_nTicks.fetch_add(static_cast<int64_t>(std::llround(seconds * os::kPerformanceFrequency)));
    }

private:
    std::atomic<int64_t> m_nTicks{1000 * os::kPerformanceFrequency};
};

// The game with a hook in front of its own event handling.
class DrivenGame : public CPLGame
{
public:
    int OnEvent(int code, void* param) override
    {
        if (hook)
            hook(code, param);
        return CPLGame::OnEvent(code, param);
    }
    std::function<void(int, void*)> hook;
};

using test_support::KeyBoard;

// Flies the plane toward the mission's next target: the heading by the bank, the height by the
// vertical speed; on the last leg a glide down the runway's line onto its west end, slow, and a
// roll-out on the reverse thrust to a stop inside the landing box.
struct Autopilot
{
    float cruiseHeight = 200.0f; // world units kept above the ground below between the rings
    float approachSpeed = 19.0f; // m/s on the final glide: above the 14 at which the elevator still holds it
    float glideSlope = 0.06f;    // height per distance to the touchdown point
    float touchdownOffset = 90.0f; // world units from the box's west end to where the wheels should touch

    // Where the glide ends: on the box's centre line, a little inside its west end.
    math::Vector3 Touchdown() const
    {
        const SOBB& box = CPLLevelTarget::kRunwayBox;
        return math::Vector3(box.center.x - box.halfExtents.x + touchdownOffset, box.center.y, box.center.z);
    }

    std::set<uint8_t> Keys(const CPLPlane& plane, const math::Vector3& target, bool landing) const
    {
        using namespace dinput;
        std::set<uint8_t> keys;
        const math::Vector3& p = plane.position;
        const float groundAlt = p.y - plane.lastContact.y; // world units of the centre above the ground
        const CV3DObject* object = plane.object;
        const float hh = object && object->worldBox ? object->worldBox->halfExtents.y : 10.0f;
        const float wheels = groundAlt - hh; // world units of the plane's bottom above the ground

        math::Vector3 aim = target;
        float wantSpeed = 60.0f; // m/s: more than the plane makes, so full thrust
        float wantVs = 0.0f;
        if (landing)
        {
            const math::Vector3 touchdown = Touchdown();
            const float toGo = touchdown.x - p.x; // the runway runs along +x
            // Along the centre line: the aim point runs ahead of the plane on it.
            aim = math::Vector3(p.x + std::max(400.0f, toGo), 0, touchdown.z);
            const float wantWheels = std::max(0.0f, toGo * glideSlope);
            // the descent of the glide path at this speed, and a correction toward it
            wantVs = -plane.speed * glideSlope + (wantWheels - wheels) / 8.0f * 0.5f;
            wantVs = Clamp(wantVs, -4.0f, 3.0f);
            if (wheels < 12.0f)
                wantVs = Clamp(wantVs, -0.8f, -0.3f); // the flare: settle onto the wheels
            wantSpeed = toGo > 3000.0f ? 30.0f : approachSpeed;
        }
        else
        {
            wantVs = Clamp((target.y - p.y) / 8.0f * 0.5f, -6.0f, 8.0f);
            // Never down into the ground: keep well clear of what lies below.
            if (groundAlt < cruiseHeight && !plane.onGround)
                wantVs = std::max(wantVs, (cruiseHeight - groundAlt) / 8.0f * 0.5f + 1.0f);
        }

        // Heading: the angle from the plane's course to the aim point, about the vertical axis.
        const float course = std::atan2(plane.axes[2].x, plane.axes[2].z);
        const float bearing = std::atan2(aim.x - p.x, aim.z - p.z);
        const float error = Wrap(bearing - course);
        if (plane.onGround)
        {
            if (error > 0.01f)
                keys.insert(Key::Right);
            else if (error < -0.01f)
                keys.insert(Key::Left);
        }
        else
        {
            // Low over the ground only a shallow bank: a touchdown tilted by more than about
            // 24 degrees is a crash.
            const float maxBank = landing && wheels < 150.0f ? 0.15f : 0.7f;
            const float wantRoll = Clamp(error * 2.0f, -maxBank, maxBank);
            if (plane.roll < wantRoll - 0.03f)
                keys.insert(Key::Right);
            else if (plane.roll > wantRoll + 0.03f)
                keys.insert(Key::Left);
        }

        if (!plane.onGround)
        {
            if (plane.verticalSpeed < wantVs - 0.3f)
                keys.insert(Key::Down); // pulls the nose up
            else if (plane.verticalSpeed > wantVs + 0.3f)
                keys.insert(Key::Up);
        }
        else if (!landing)
        {
            keys.insert(Key::Down); // the take-off: the nose up from the start
        }

        if (landing && plane.onGround)
        {
            // The roll-out: full reverse while fast, then the thrust back to about 0 with the
            // brake's drag (S and W together hold the thrust where it is).
            if (plane.speed > 4.0f)
                keys.insert(Key::S);
            else if (plane.thrust < -50.0f)
                keys.insert(Key::W);
            else
                keys.insert({Key::S, Key::W});
        }
        else if (plane.speed < wantSpeed)
            keys.insert(Key::W);
        else if (plane.speed > wantSpeed + 0.5f)
            keys.insert(Key::S);
        return keys;
    }
};

// The scripted player of a whole session: menu, flight, table, name, restart, menu, quit.
struct Session
{
    enum Phase
    {
        MENU,
        INTRO,
        FLY,
        DONE_FLIGHT,
        TABLE,
        NAME_TAKEN,
        RESTARTED,
        BACK_IN_MENU,
        QUITTING
    };
    Phase phase = MENU;
    int phaseFrame = 0; // frames since the phase began
    int flightStart = -1;
    int flightEnd = -1;
    int ringsSeen = 0;
    bool flightShot = false; // the picture of the flight is taken
    int stateAtStart = -1;   // the mission's state when the intro's Return is pressed (3: the intro)
    bool onlyAhead = false;  // a due ring behind the plane is not turned back for: it flies on
    int endState = -1;
    std::string name = "Testpilot";
    size_t typed = 0;
    Autopilot pilot;
};

class GameRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!wnd::Init(wnd::Backend::Sdl))
            PELORA_NO_DISPLAY() << "no display";
        gfx::SelectBackend(gfx::Backend::OpenGl);
        snd::SelectBackend(snd::Backend::Pulled);
        ASSERT_TRUE(dinput::SelectBackend(dinput::Backend::Test));
        ResetEngineState();
        g_Timer.Release();
        g_Timer.Init();
        std::filesystem::copy(PELORA_DATA_DIR, folder.Path(), std::filesystem::copy_options::recursive);
        previousHost = dlg::SetHost(&host);
    }

    void TearDown() override
    {
        dlg::SetHost(previousHost);
        ResetEngineState();
        gfx::SelectRecordingBackend();
        wnd::Shutdown();
    }

    // Runs the program as its entry function does, with `step` called at the start of every
    // frame (after the clock moved on by one frame).
    int RunGame(const std::function<void(DrivenGame&)>& step)
    {
        DrivenGame game;
        game.hook = [&](int code, void* param)
        {
            if (code == EE_FRAMESTART)
            {
                if (boxesBeforeMenu < 0 && g_GameState == 0)
                    boxesBeforeMenu = static_cast<int>(boxes.Calls().size());
                clock.AdvanceSeconds(kFrame);
                ++frame;
                step(game);
                if (frame > maxFrames)
                    g_pEngineManager->quit = 1;
            }
            if (code == EE_AFTERCOLLISION)
                frameTimes.insert(static_cast<int>(std::lround(g_Timer.frameTime * 10000)));
            // Drawing is most of a frame's cost on the software rasteriser: a long flight draws
            // only every drawEvery-th frame and the frames a picture is kept of.
            if (code == EE_BEFORECLEAR && drawEvery > 1 && shotName.empty() && frame % drawEvery != 0)
                static_cast<SClearParams*>(param)->render = 0;
            if (code == EE_BEFOREPRESENT && !shotName.empty())
            {
                Shot(shotName);
                shotName.clear();
            }
        };
        static int instance = 0;
        const int result = g_pEngineManager->Run(&instance);
        // The input backend outlives the run: a key still held (the quit entry's Return) would be
        // down at the next run's start and press itself there.
        keyboard.Hold({});
        return result;
    }

    void Shot(const std::string& name)
    {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (gfx::ReadBackBuffer(g_pD3DDevice, pixels, w, h) != gfx::Result::Ok)
            return;
        shots.push_back(name);
        if (const char* dir = std::getenv("PELORA_GFX_SHOTS"))
            gfxtest::WritePng(std::string(dir) + "/" + shotPrefix + name + ".png", pixels, w, h);
    }

    // A first start in a fresh copy of the data set: no message box before the main menu, none
    // later, no error or warning in the log, and every picture the run loaded came from the shipped
    // texture library (none was taken in).
    void ExpectAnUntroubledRun()
    {
        EXPECT_EQ(boxesBeforeMenu, 0) << "message boxes before the main menu";
        const std::vector<os::MessageBoxCall> calls = boxes.Calls();
        for (const os::MessageBoxCall& call : calls)
            ADD_FAILURE() << "message box \"" << call.caption << "\": " << call.text;
        for (const std::string& line : LogTexts(folder.Path() / "vokLog.txt"))
        {
            EXPECT_EQ(line.find("WARN"), std::string::npos) << line;
            EXPECT_EQ(line.find("FEHLER"), std::string::npos) << line;
            EXPECT_EQ(line.find("hinzugefuegt"), std::string::npos) << line;
        }
    }

    // The shutdown ran to its end: the engine's last log line.
    void ExpectACleanShutdown()
    {
        const std::vector<std::string> lines = LogTexts(folder.Path() / "vokLog.txt");
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("VEngine beendet"), std::string::npos) << lines.back();
    }

    // A fulfilled session: the highscore file holds the typed name with the time of the flight
    // from the Return that started it to the frame the mission was fulfilled, to within a frame.
    void ExpectTheNameAndTimeAreKept(const Session& s)
    {
        // Nothing but the intro's Return started the stopwatch.
        EXPECT_EQ(s.stateAtStart, CPLMission::STATE_INTRO);
        CPLHighscoreList list;
        ASSERT_EQ(list.LoadFromFile("data\\score.v3d"), 1);
        int found = 0;
        for (int i = 0; i < list.count; ++i)
        {
            const CPLHighscoreEntry* e = list.At(i);
            if (!e || !e->name || s.name != e->name)
                continue;
            ++found;
            const double seconds = e->hours * 3600.0 + e->minutes * 60.0 + e->seconds;
            const double flown = (s.flightEnd - s.flightStart) * kFrame;
            EXPECT_NEAR(seconds, flown, kFrame + 1e-3);
        }
        list.Clear();
        EXPECT_EQ(found, 1);
    }

    static CPLPlane* Player()
    {
        return g_Level.actors.count > 0 ? dynamic_cast<CPLPlane*>(g_Level.actors.data[0]) : nullptr;
    }

    // One frame of the scripted session: the keys to hold in it.
    std::set<uint8_t> SessionKeys(Session& s)
    {
        using namespace dinput;
        std::set<uint8_t> keys;
        ++s.phaseFrame;
        auto next = [&](Session::Phase p)
        {
            if (std::getenv("PELORA_AUTOPILOT_TRACE"))
                std::fprintf(stderr, "phase %d -> %d at frame %d: game state %d, level sub-state %d, mission %d, plane destroyed %d\n",
                             s.phase, p, frame, g_GameState, g_Level.subState,
                             g_Level.mission ? g_Level.mission->state : -1, Player() ? Player()->destroyed : -1);
            s.phase = p;
            s.phaseFrame = 0;
        };
        switch (s.phase)
        {
        case Session::MENU:
            if (s.phaseFrame == 30)
                shotName = "game_main_menu";
            if (s.phaseFrame == 40 && g_GameState == 0)
                keys.insert(Key::Return);
            if (g_GameState == 2)
                next(Session::INTRO);
            break;
        case Session::INTRO:
            if (s.phaseFrame == 10)
            {
                keys.insert(Key::Return);
                s.flightStart = frame;
                s.stateAtStart = g_Level.mission ? g_Level.mission->state : -1;
                next(Session::FLY);
            }
            break;
        case Session::FLY:
        {
            CPLMission* mission = g_Level.mission;
            CPLPlane* plane = Player();
            if (!mission || !plane)
            {
                g_pEngineManager->quit = 1;
                break;
            }
            if (mission->state == CPLMission::STATE_FULFILLED || mission->state == CPLMission::STATE_FAILED)
            {
                s.endState = mission->state;
                s.flightEnd = frame;
                next(Session::DONE_FLIGHT);
                break;
            }
            math::Vector3 target;
            if (!mission->targets.GetCurrentTargetPosition(&target))
                break;
            const bool landing = mission->targets.CurrentOrder() >= CPLLevelTarget::kRingCount;
            s.ringsSeen = std::max(s.ringsSeen, mission->targets.CurrentOrder());
            if (s.onlyAhead && !landing)
            {
                const math::Vector3 to = target - plane->position;
                if (to.x * plane->axes[2].x + to.z * plane->axes[2].z < 0.0f)
                    target = math::Vector3(plane->position.x + plane->axes[2].x * 1000.0f, target.y,
                                           plane->position.z + plane->axes[2].z * 1000.0f);
            }
            keys = s.pilot.Keys(*plane, target, landing);
            if (std::getenv("PELORA_AUTOPILOT_TRACE") && frame % 10 == 0)
                std::fprintf(stderr, "f %d dt %.3f order %d pos %.0f %.0f %.0f ground %.0f speed %.1f vs %.1f roll %.2f thrust %.0f target %.0f %.0f %.0f\n",
                             frame, static_cast<double>(g_Timer.frameTime), mission->targets.CurrentOrder(), plane->position.x, plane->position.y,
                             plane->position.z, plane->lastContact.y, plane->speed, plane->verticalSpeed,
                             plane->roll, plane->thrust, target.x, target.y, target.z);
            // The flight's picture: a ring close ahead, the terrain below, the display.
            if (!s.flightShot && s.ringsSeen >= 1 && !landing)
            {
                const math::Vector3 toRing = target - plane->position;
                const float ahead = toRing.x * plane->axes[2].x + toRing.z * plane->axes[2].z;
                if (ahead > 350.0f && ahead < 700.0f && std::fabs(toRing.x * plane->axes[2].z - toRing.z * plane->axes[2].x) < 120.0f)
                {
                    shotName = "game_flight";
                    s.flightShot = true;
                }
            }
            break;
        }
        case Session::DONE_FLIGHT:
            if (s.phaseFrame == 30) // the message panel: "Erfuellt!" or "Gescheitert!"
                shotName = s.endState == CPLMission::STATE_FULFILLED ? "game_fulfilled" : "game_failed";
            if (s.phaseFrame == 60)
                keys.insert(Key::Return);
            if (g_Level.subState == CPLLevel::SUB_HIGHSCORE)
                next(Session::TABLE);
            break;
        case Session::TABLE:
            // one character a frame, as typed
            if (s.phaseFrame >= 5 && s.typed < s.name.size())
                wnd::PostMessage(g_hWnd, wnd::Message::Char,
                                 static_cast<wnd::WPARAM>(static_cast<unsigned char>(s.name[s.typed++])), 0);
            if (s.phaseFrame == 30)
                shotName = "game_highscore";
            if (s.phaseFrame == 40 && g_Level.highscoreScreen.rank == -1)
            {
                // No row to type into (a failed flight): Return restarts at once.
                keys.insert(Key::Return);
                next(Session::RESTARTED);
                break;
            }
            if (s.phaseFrame == 40)
            {
                // Return as a keyboard would send it: the key and its character, which takes the name.
                keys.insert(Key::Return);
                wnd::PostMessage(g_hWnd, wnd::Message::Char, 13, 0);
            }
            if (s.phaseFrame == 45 && g_Level.highscoreScreen.done)
                next(Session::NAME_TAKEN);
            break;
        case Session::NAME_TAKEN:
            if (s.phaseFrame == 5)
                keys.insert(Key::Return); // restarts
            if (s.phaseFrame == 6)
                next(Session::RESTARTED);
            break;
        case Session::RESTARTED:
            if (s.phaseFrame == 10)
                keys.insert(Key::Escape); // out of the intro
            if (s.phaseFrame == 12)
                next(Session::BACK_IN_MENU);
            break;
        case Session::BACK_IN_MENU:
            if (s.phaseFrame == 10 || s.phaseFrame == 20)
                keys.insert(Key::Down);
            if (s.phaseFrame == 80)
            {
                keys.insert(Key::Return); // the last entry: the program ends in this frame
                next(Session::QUITTING);
            }
            break;
        case Session::QUITTING:
            break;
        }
        return keys;
    }

    static constexpr int kMaxFrames = 30000;
    int maxFrames = kMaxFrames; // the run is ended after this many frames, whatever happens
    WorkingFolder folder;
    FrameClock clock;
    os::ScopedClockSource scope{&clock};
    dlg::ScriptedHost host{{dlg::UserAction::Click(kIdStart)}};
    dlg::Host* previousHost = nullptr;
    os::MessageBoxRecorder boxes;
    KeyBoard keyboard;
    int frame = 0;
    int boxesBeforeMenu = -1; // message boxes shown when the main menu's first frame began; -1: none came
    int drawEvery = 1; // 1: every frame is drawn
    std::set<int> frameTimes;
    std::string shotName;
    std::string shotPrefix; // in front of the kept pictures' file names
    std::vector<std::string> shots;
};

} // namespace gamerun
