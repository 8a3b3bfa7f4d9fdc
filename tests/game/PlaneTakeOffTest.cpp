// Take-off, touchdown and restart on generated terrain through the engine's own per-frame order:
// the flight model, the timer on an injected clock at 1/60 s, the 3D-object update, the world
// tree's collision pass against the terrain patches, the ground contact and the end of the frame.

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
#include <functional>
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
        spec.height = [this](float x, float z) { return Height(x, z); };
        CVFileInMemory bytes;
        tools::WriteTerrainFile(bytes, tools::MakeHeightfieldTerrain(spec));
        ASSERT_TRUE(tools::SaveTerrainLibrary("flat.vtr", bytes));
        terrain = new CVTerrainManager("flat");
        ASSERT_EQ(CVTerrainManager::s_bValid, 1);
        g_pTerrain = terrain;

        player->position = math::Vector3(512.0f, Height(512.0f, 1000.0f) + kHalfHeight, 1000.0f);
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

    // The ground under the terrain's grid points; flat unless a test's fixture shapes it.
    virtual float Height(float, float) { return 0.0f; }

    // Moves the plane as if it had been drawn there: no way covered from where it was.
    void Teleport(const math::Vector3& at)
    {
        plane.position = at;
        math::Matrix& world = **plane.worldMatrix;
        math::MatrixRotationYawPitchRoll(&world, plane.yaw, plane.pitch, plane.roll);
        world._41 = at.x;
        world._42 = at.y;
        world._43 = at.z;
        player->Update();
        player->EndFrame();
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
        if (onContacts)
            onContacts();
        plane.UpdateGroundContact();
        player->Render(0); // the last subset ends the object's frame
    }

    os::ManualClock clock;
    os::ScopedClockSource clockScope{&clock};
    CVTerrainManager* terrain = nullptr;
    CVWorldTree tree;
    CPLPlane plane;
    TestKeys keys;
    int contactFrames = 0;            // frames in which the collision pass found the terrain under the plane
    std::function<void()> onContacts; // sees each frame's contacts before the ground contact takes them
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

namespace game_test
{
namespace
{

// Where a gentle approach with no key held first touches the ground and where its roll-out is a
// second later. The figures are this model's, recorded once: a change to how contacts give the
// ground's height must leave them as they are, frame for frame.
struct Touchdown
{
    int frame = -1;
    math::Vector3 at, rolled;
    float roll = 0, pitch = 0;
};

class PlaneLanding : public PlaneTakeOff
{
protected:
    Touchdown Approach()
    {
        // 15 units over the ground, slow enough to sink (below 20 m/s), the thrust holding the speed.
        Teleport(plane.position + math::Vector3(0, 14.0f, 0));
        plane.onGround = 0;
        plane.speed = 18.0f;
        plane.thrust = 0.55f * 18.0f * 18.0f * 1.5f * 1.293f;
        plane.verticalSpeed = -0.5f;
        Touchdown t;
        for (int frame = 0; frame < 60 * 10; ++frame)
        {
            Frame();
            EXPECT_EQ(plane.IsDestroyed(), 0) << "frame " << frame;
            if (t.frame < 0 && plane.onGround)
            {
                t.frame = frame;
                t.at = plane.position;
            }
            if (t.frame >= 0 && frame == t.frame + 60)
                break;
            if (t.frame >= 0)
            {
                EXPECT_EQ(plane.onGround, 1) << "it rolls on, frame " << frame;
            }
        }
        t.rolled = plane.position;
        t.roll = plane.roll;
        t.pitch = plane.pitch;
        std::printf("touchdown in frame %d at (%.4f, %.4f, %.4f), a second later at (%.4f, %.4f, %.4f), "
                    "roll %.5f pitch %.5f\n",
                    t.frame, t.at.x, t.at.y, t.at.z, t.rolled.x, t.rolled.y, t.rolled.z, t.roll, t.pitch);
        return t;
    }
};

TEST_F(PlaneLanding, OnFlatGroundTheApproachTouchesDownAndRollsOn)
{
    const Touchdown t = Approach();
    ASSERT_GE(t.frame, 0);
    EXPECT_EQ(t.frame, 71);
    EXPECT_NEAR(t.at.y, kHalfHeight, 1e-3f);
    EXPECT_NEAR(t.at.z, 828.6617f, 1e-3f);
    EXPECT_NEAR(t.rolled.y, kHalfHeight, 1e-3f);
    EXPECT_NEAR(t.rolled.z, 684.6861f, 1e-3f);
    EXPECT_NEAR(t.roll, 0.0f, 1e-6f);
    EXPECT_NEAR(t.pitch, 0.0f, 1e-4f);
}

// Ground that rises to the right (+x) and ahead (-z): the plane lands on it, takes on its slant
// and rolls on uphill, half its height above it.
class PlaneSlopeLanding : public PlaneLanding
{
protected:
    float Height(float x, float z) override { return 0.08f * x + 0.04f * (1024.0f - z); }
};

TEST_F(PlaneSlopeLanding, OnSlopedGroundTheApproachTouchesDownTakesOnTheSlantAndRollsOn)
{
    const Touchdown t = Approach();
    ASSERT_GE(t.frame, 0);
    EXPECT_EQ(t.frame, 51);
    EXPECT_NEAR(t.at.x, 512.0f, 1e-3f);
    EXPECT_NEAR(t.at.y, 47.8331f, 1e-3f);
    EXPECT_NEAR(t.at.z, 877.1729f, 1e-3f);
    EXPECT_NEAR(t.rolled.x, 512.0f, 1e-3f);
    EXPECT_NEAR(t.rolled.y, 53.4968f, 1e-3f);
    EXPECT_NEAR(t.rolled.z, 735.5806f, 1e-3f);
    // Standing on the slope: its centre half its height above the ground under it, the wings
    // and the nose along the ground (the slope's own angles: atan 0.08 and atan 0.04).
    EXPECT_NEAR(t.rolled.y, Height(t.rolled.x, t.rolled.z) + kHalfHeight, 0.02f);
    EXPECT_NEAR(t.roll, std::atan(0.08f), 0.01f);
    EXPECT_NEAR(t.pitch, std::atan(0.04f), 0.01f);
}

// A ridge across the way between the start and where the plane crashed: after the restart the
// first collision pass must look at the start only, not at the way back from the crash site,
// where it met the ridge's walls and destroyed the plane again.
class PlaneRestart : public PlaneTakeOff
{
protected:
    // The patch from z 512 to 576: walls over its first and last cells of 16 units, 40 high between.
    float Height(float, float z) override
    {
        return 40.0f * std::fmin(1.0f, std::fmax(0.0f, (32.0f - std::fabs(z - 544.0f)) / 16.0f));
    }
};

TEST_F(PlaneRestart, ARestartAfterACrashBeyondARidgeForgetsTheCrashAndFliesOn)
{
    // The start faces +z, the ridge behind it.
    player->position = math::Vector3(512.0f, kHalfHeight, 620.0f);
    player->rotation = math::Vector3(0, 3.14159265f, 0);
    plane.Reset();
    const math::Vector3 start = plane.position;
    // Beyond the ridge, low and banked: the touchdown is a crash.
    plane.roll = 0.6f;
    Teleport(math::Vector3(start.x, kHalfHeight + 0.2f, 500.0f));
    plane.onGround = 0;
    plane.speed = 18.0f;
    plane.verticalSpeed = -2.0f;
    for (int frame = 0; frame < 30 && !plane.IsDestroyed(); ++frame)
        Frame();
    ASSERT_EQ(plane.IsDestroyed(), 1);
    ASSERT_LT(plane.position.z, 512.0f) << "it crashed beyond the ridge";
    for (int frame = 0; frame < 30; ++frame)
        Frame(); // the wreck stays where it crashed

    plane.Reset(); // the level's restart, in the frame's game update
    EXPECT_EQ(plane.IsDestroyed(), 0);
    EXPECT_EQ(player->contacts.hit, 0) << "the crash's contacts are gone";
    EXPECT_NEAR(player->worldBox->center.z, start.z, 1e-3f) << "the box moved back with the plane";
    keys.w.down = 1;
    keys.down.down = 1;
    int frame = 0;
    int farContacts = 0;
    onContacts = [&]
    {
        // Every contact lies where the plane is: none on the way back from the crash site.
        for (int i = 0; i < player->contacts.count; ++i)
            for (const math::Vector3& corner : player->contacts.entries[i].triangle)
                farContacts += std::fabs(corner.z - plane.position.z) > 30.0f ? 1 : 0;
    };
    for (; frame < 3 * 60; ++frame)
    {
        Frame();
        ASSERT_EQ(plane.IsDestroyed(), 0) << "frame " << frame << " after the restart";
        ASSERT_EQ(farContacts, 0) << "frame " << frame << " after the restart";
        EXPECT_NEAR(plane.position.y, kHalfHeight, 1e-3f) << "frame " << frame;
    }
    EXPECT_EQ(plane.onGround, 1);
    EXPECT_GT(plane.speed, 1.0f);
    EXPECT_GT(plane.position.z, start.z + 5.0f); // on its way
}

} // namespace
} // namespace game_test
