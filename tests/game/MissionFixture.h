#pragma once
// What the target and mission tests share: the game fixture's player as a plane, seven ring
// objects "ring01" .. "ring07" (static slabs 120 x 120 x 4 across the course, 1000 units apart
// along +z), the runway box reached by writing the plane's world box, the game's font, an arrow
// .x file and the timer on an injected clock.

#include "tests/game/GameFixture.h"

#include "engine/collision/CVTriangleTree.h"
#include "engine/core/CVTimer.h"
#include "engine/gui/CVGuiManager.h"
#include "engine/gui/CVGuiObject.h"
#include "engine/gui/CVGuiPage.h"
#include "engine/scene/CVMesh.h"
#include "game/CPLLevel.h"
#include "game/CPLLevelTarget.h"
#include "game/CPLMission.h"
#include "game/CPLPlane.h"
#include "input/CVInputManager.h"
#include "platform/os/Clock.h"
#include "tests/engine/gui/GuiTestSupport.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace game_test
{

// A small arrow along +y: two crossed flat triangles, each wound both ways so it shows from
// every side.
inline const char* const kArrowX = R"(xof 0303txt 0032
Mesh {
 6; -2;0;0;, 2;0;0;, 0;12;0;, 0;0;-2;, 0;0;2;, 0;12;0;;
 4; 3;0,2,1;, 3;0,1,2;, 3;3,5,4;, 3;3,4,5;;
}
)";

class TargetTest : public GameTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameTest::SetUp());
        CVFileInMemory bytes;
        tools::WriteMeshFile(bytes, BoxMesh({-60, -60, -2}, {60, 60, 2}));
        ASSERT_TRUE(tools::SaveMeshLibrary("ring.lib", bytes));
        for (int i = 0; i < CPLLevelTarget::kRingCount; ++i)
            rings[i] =
                AddRing(RingName(i + 1).c_str(), math::Vector3(0, 0, 1000.0f * static_cast<float>(i + 1)));
        ASSERT_EQ(plane.Init("player"), 1);
        mission.player = &plane;
    }

    void TearDown() override
    {
        mission.Release();
        if (g_Level.cameraTarget == &plane)
            g_Level.SetCameraTarget(nullptr); // the mission handed it the camera
        plane.Release();
        GameTest::TearDown();
    }

    static std::string RingName(int n)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "ring%02d", n);
        return name;
    }

    // A static ring at `at`, with its world matrix, world box and node matrices as a level gives
    // them.
    static CV3DObject* AddRing(const char* name, math::Vector3 at)
    {
        CV3DObject* ring = g_3DObjectManager.Add3DObjectFromFile("ring.lib", 1);
        EXPECT_NE(ring, nullptr);
        if (!ring)
            return nullptr;
        ring->name = CopyName(name);
        ring->collisionMode = 1;
        ring->position = at;
        ring->UpdateMatrix();
        if (CVTriangleTree* tree = ring->mesh->GetTriangleTree())
            tree->box->TransformInto(ring->worldBox, *ring->worldMatrix);
        ring->Update();
        return ring;
    }

    // The plane's box, 8 x 2 x 12 around `at`, at the given speed (the runway test reads both).
    void PlacePlane(math::Vector3 at, float speed)
    {
        *player->worldBox = SOBB{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, at, {4, 1, 6}};
        plane.speed = speed;
    }
    static math::Vector3 OnRunway() { return {15867.5f, 380.0f + 1.0f, 12571.0f}; }

    static void Hit(int ring) // 1-based; the collision pass's call
    {
        CV3DObject* object = g_3DObjectManager.GetObject(RingName(ring).c_str());
        ASSERT_NE(object, nullptr);
        ASSERT_NE(object->collisionCallback, nullptr);
        object->collisionCallback(object->callbackData);
    }

    CV3DObject* rings[CPLLevelTarget::kRingCount] = {};
    CPLPlane plane;
    CPLMission mission; // not initialised: the targets' owner and the player's holder
};

// Game time moves only when the test advances it; the audio fade worker's sleeps hold it until
// the gate opens, so no fade moves on its own while a test looks at it.
class HeldSleepClock : public os::ManualClock
{
public:
    void Sleep(uint32_t) override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Cv.wait(lock, [&] { return m_bOpen; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bOpen = true;
        m_Cv.notify_all();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    bool m_bOpen = false;
};

// The mission on the recording device with the game's font, the arrow and an injected clock.
class MissionTest : public TargetTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TargetTest::SetUp());
        gui_test::WriteFileBytes("bilder/arslefnt.bmp", gui_test::SheetBmp());
        std::filesystem::create_directories("object");
        std::ofstream("object/arrow.x") << kArrowX;
        g_Timer.Init();
        g_InputManager.ReleaseAllKeys();
    }

    void TearDown() override
    {
        mission.Release();
        g_GuiManager.Release();
        EXPECT_EQ(g_Timer.stopTimers.count, 0);
        g_pBackMusic = nullptr;
        g_pWinJingle = nullptr;
        clock.Open(); // the audio engine's release waits for its worker
        TargetTest::TearDown();
    }

    // Game time passes in steps the timer does not clamp.
    void Advance(double seconds)
    {
        for (; seconds > 1e-9; seconds -= 0.25)
        {
            clock.AdvanceSeconds(seconds < 0.25 ? seconds : 0.25);
            g_Timer.Update();
        }
    }

    // The audio engine with the ring sound, a music loop and the win jingle in the archive.
    void StartMissionAudio()
    {
        CVFileLib lib;
        const std::vector<uint8_t> tone = tools::MakeSineWav(22050, 441.0, 0.5, 0.5);
        for (const char* name : {"ring", "backmusic", "win", "explode", "engine", "wind", "ground"})
            ASSERT_EQ(lib.AddFileFromMemory(tone.data(), static_cast<uint32_t>(tone.size()), name, 0), 1);
        std::filesystem::create_directories("data");
        ASSERT_EQ(lib.Save("data/audio.vfl"), 1);
        snd::SelectBackend(snd::Backend::Pulled);
        ASSERT_EQ(g_AudioManager.Init(nullptr, g_EngineLog.GetShared()), 1);
        audioStarted = true;
    }

    HeldSleepClock clock;
    os::ScopedClockSource clockScope{&clock};
};

} // namespace game_test
