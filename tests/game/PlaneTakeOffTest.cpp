// A take-off on flat generated terrain through the engine's own per-frame order: the flight
// model, the timer on an injected clock at 1/60 s, the 3D-object update, the world tree's
// collision pass against the terrain patches, the ground contact and the end of the frame.

#include "tests/game/GameFixture.h"

#include "engine/world/CVEnvironmentManager.h"
#include "engine/world/CVTerrainManager.h"
#include "engine/world/CVWaterManager.h"
#include "engine/world/CVWorldTree.h"
#include "game/CPLPlane.h"
#include "platform/os/Clock.h"
#include "tools/TerrainWriter.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace game_test
{
namespace
{

class PlaneTakeOff : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        tools::SHeightfieldTerrain spec;
        spec.pagesPerSide = 4; // 1024 units square
        spec.waterLevel = -50.0f;
        CVFileInMemory bytes;
        tools::WriteTerrainFile(bytes, tools::MakeHeightfieldTerrain(spec));
        ASSERT_TRUE(tools::SaveTerrainLibrary("flat.vtr", bytes));
        terrain = new CVTerrainManager("flat");
        ASSERT_EQ(CVTerrainManager::s_bValid, 1);
        g_pTerrain = terrain;

        player->position = math::Vector3(512.0f, kHalfHeight, 1000.0f);
        ASSERT_EQ(plane.Init("player"), 1);
        SVehicleKeys table = keys.Table();
        plane.SetKeys(&table);
        plane.Reset();
        plane.onGround = 1; // standing on the runway

        std::vector<CVSceneObject*> objects;
        terrain->CollectPatches(&objects);
        objects.push_back(player);
        tree.Build({0, -10, 0, 1024, 200, 1024}, 4, 1, 50.0f);
        tree.AddObjects(objects.data(), static_cast<int>(objects.size()));

        g_Timer.Init();
    }
    void TearDown() override
    {
        g_pTerrain = nullptr;
        delete terrain;
        GameTest::TearDown();
    }

    // One pass of the frame loop, as far as the plane takes part in it.
    void Frame()
    {
        plane.UpdatePhysics(); // the game update runs on the previous pass's frame time
        clock.AdvanceTicks(os::kPerformanceFrequency / 60);
        g_Timer.Update();
        player->Update();
        tree.UpdateDynamic();
        tree.Collide();
        contactFrames += player->contacts.hit;
        plane.UpdateGroundContact();
        player->Render(0); // the last subset ends the object's frame
    }

    os::ManualClock clock;
    os::ScopedClockSource clockScope{&clock};
    CVTerrainManager* terrain = nullptr;
    CVWorldTree tree;
    CPLPlane plane;
    TestKeys keys;
    int contactFrames = 0; // frames in which the collision pass found the terrain under the plane
};

TEST_F(PlaneTakeOff, FullThrustWithTheNoseUpLiftsOffAfterAboutTenSeconds)
{
    keys.w.down = 1;
    keys.down.down = 1;
    const float startZ = plane.position.z;
    int frame = 0;
    int liftOff = -1;
    for (; frame < 60 * 20 && liftOff < 0; ++frame)
    {
        Frame();
        ASSERT_EQ(plane.IsDestroyed(), 0) << "frame " << frame;
        if (plane.onGround == 0)
            liftOff = frame;
        else
            EXPECT_NEAR(plane.position.y, kHalfHeight, 1e-3f) << "frame " << frame;
    }
    ASSERT_GE(liftOff, 0);
    const float seconds = static_cast<float>(liftOff + 1) / 60.0f;
    const float run = startZ - plane.position.z;
    std::printf("lift-off after %d frames (%.3f s) at %.4f m/s after %.3f units\n", liftOff + 1, seconds,
                plane.speed, run);
    // The figures of this model, within one frame: 612 frames, 14.02 m/s, 529.3 units.
    EXPECT_NEAR(liftOff + 1, 612, 1);
    EXPECT_NEAR(plane.speed, 14.015f, 0.04f);
    EXPECT_NEAR(run, 529.3f, 2.0f);
    EXPECT_GT(contactFrames, liftOff / 2); // the ground came through the terrain's collision
    EXPECT_NEAR(plane.thrust, 1700.0f, 1e-3f);
    // Then it climbs away: a second later it is well above the ground.
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_EQ(plane.onGround, 0);
    EXPECT_GT(plane.position.y, kHalfHeight + 1.0f);
    EXPECT_GT(plane.pitch, 0.0f);
}

} // namespace
} // namespace game_test
