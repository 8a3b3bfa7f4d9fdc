// The plane's resources: its sounds from the audio archive, the explosion and the splash, how the
// flight model drives the rolling sound, and what a crash plays.

#include "tests/game/GameFixture.h"

#include "audio/CVAudioGroup.h"
#include "engine/world/CVEnvironmentManager.h"
#include "engine/world/CVExplosion.h"
#include "engine/world/CVParticleSystem.h"
#include "engine/world/CVSplashSystem.h"
#include "engine/world/CVWaterManager.h"
#include "game/CPLPlane.h"

#include <cstring>

namespace game_test
{
namespace
{

// Each test gets the audio engine started, a plane bound to the "player" object and a water level
// far below everything, all of it undone in TearDown.
class PlaneResources : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartAudio());
        ASSERT_EQ(plane.Init("player"), 1);
        savedWater = g_fWaterLevel;
        // At -1000 the water lies far below any position these tests use, so a destruction always
        // counts as above the water and takes the explosion, not the splash.
        g_fWaterLevel = -1000.0f;
    }
    void TearDown() override
    {
        // Release runs before ClearLevel so the plane takes its explosion off the effect list and
        // drops its sounds while the level's systems still exist.
        plane.Release();
        g_EnvironmentManager.ClearLevel(); // deletes the splash with the level's particle systems
        g_fWaterLevel = savedWater;
        GameTest::TearDown();
    }

    CPLPlane plane;
    TestKeys keys;
    // Holds the level's water height from SetUp so TearDown can put it back for the tests that
    // follow.
    float savedWater = 0.0f;
};

TEST_F(PlaneResources, LoadResourcesMakesTheSoundsTheEffectsAndResets)
{
    player->position = math::Vector3(3, 4, 5);
    // Counted first so the check can show that loading adds exactly one effect and releasing takes
    // exactly that one away again.
    const int effects = g_EffectList.count;
    plane.LoadResources();

    ASSERT_NE(plane.soundGroup, nullptr);
    EXPECT_STREQ(plane.soundGroup->name, "PlaneSounds");
    // The index checks below depend on this order: explode, engine, wind, ground.
    ASSERT_EQ(plane.soundGroup->objects.count, 4);
    EXPECT_EQ(plane.soundGroup->objects.data[0], plane.explodeSound);
    EXPECT_EQ(plane.soundGroup->objects.data[1], plane.engineSound);
    EXPECT_EQ(plane.soundGroup->objects.data[2], plane.windSound);
    EXPECT_EQ(plane.soundGroup->objects.data[3], plane.groundSound);
    EXPECT_EQ(g_AudioManager.library, nullptr); // the archive is closed again

    ASSERT_NE(plane.explosion, nullptr);
    EXPECT_EQ(g_EffectList.count, effects + 1);
    EXPECT_EQ(g_EffectList.data[g_EffectList.count - 1], plane.explosion);
    ASSERT_NE(plane.splash, nullptr);
    ASSERT_GT(g_nParticleSystems, 0);
    EXPECT_EQ(g_ppParticleSystems[g_nParticleSystems - 1], plane.splash);
    EXPECT_EQ(plane.IsEffectRunning(), 0);
    // The 4 is the y of the placement set on the object before loading, so loading ends with a
    // reset.
    EXPECT_EQ(plane.position.y, 4.0f); // reset to the object's placement

    plane.Release();
    EXPECT_EQ(plane.soundGroup, nullptr);
    EXPECT_EQ(plane.engineSound, nullptr);
    EXPECT_EQ(g_AudioManager.groups.count, 0);
    EXPECT_EQ(g_EffectList.count, effects);
    EXPECT_EQ(plane.explosion, nullptr);
    // Release leaves the splash in the particle list, where it now reports type 0 until the level
    // is cleared.
    EXPECT_EQ(g_ppParticleSystems[g_nParticleSystems - 1]->GetType(), 0); // the splash stays listed
}

TEST_F(PlaneResources, AMissingSoundIsSkipped)
{
    // This archive holds only "engine" and replaces the shared one, so the three other names are
    // not found and only one sound joins the group.
    CVFileLib lib;
    const std::vector<uint8_t> tone = tools::MakeSineWav(22050, 441.0, 0.5, 0.5);
    ASSERT_EQ(lib.AddFileFromMemory(tone.data(), static_cast<uint32_t>(tone.size()), "engine", 0), 1);
    ASSERT_EQ(lib.Save("data/audio.vfl"), 1);
    plane.LoadResources();
    EXPECT_EQ(plane.windSound, nullptr);
    EXPECT_EQ(plane.groundSound, nullptr);
    EXPECT_EQ(plane.explodeSound, nullptr);
    ASSERT_NE(plane.engineSound, nullptr);
    EXPECT_EQ(plane.soundGroup->objects.count, 1);
    SVehicleKeys table = keys.Table();
    plane.SetKeys(&table);
    plane.onGround = 1;
    plane.speed = 30.0f;
    g_Timer.frameTime = 0.1f;
    // The flight model and the destruction must get through with the ground, wind and explode
    // sounds null, and must still stop the one sound that exists.
    plane.UpdatePhysics();
    plane.SetDestroyed(1);
    EXPECT_EQ(plane.engineSound->playing, 0);
}

TEST_F(PlaneResources, TheFlightModelPlaysTheRollingSoundOnTheGroundOnly)
{
    plane.LoadResources();
    SVehicleKeys table = keys.Table();
    plane.SetKeys(&table);
    g_Timer.frameTime = 0.1f;
    // At 100 units up with the water at -1000, the destruction below is over land and takes the
    // explosion.
    plane.position = math::Vector3(0, 100, 0);
    plane.onGround = 1;
    plane.speed = 5.0f;
    plane.UpdatePhysics();
    EXPECT_EQ(plane.groundSound->playing, 1);
    EXPECT_EQ(plane.engineSound->playing, 1);
    EXPECT_EQ(plane.windSound->playing, 1);
    // The rolling volume is 20 per whole unit of speed: speed 5 minus one frame's drag is 4.x,
    // which gives 80.
    EXPECT_EQ(plane.groundSound->volume, 20 * 4); // the speed after this frame's drag is 4.x

    plane.onGround = 0;
    plane.UpdatePhysics();
    EXPECT_EQ(plane.groundSound->playing, 0);
    EXPECT_EQ(plane.engineSound->playing, 1);

    plane.SetDestroyed(1); // far above the water: the explosion
    EXPECT_EQ(plane.explodeSound->playing, 1);
    EXPECT_EQ(plane.engineSound->playing + plane.windSound->playing, 0);
    EXPECT_EQ(plane.explosion->running, 1);
    EXPECT_EQ(plane.IsEffectRunning(), 1);
    plane.explodeSound->Stop();
    // A second destruction of a plane that is already destroyed does not start the explosion sound
    // again.
    plane.SetDestroyed(1);
    EXPECT_EQ(plane.explodeSound->playing, 0); // once only

    plane.Reset();
    EXPECT_EQ(plane.IsDestroyed(), 0);
    EXPECT_EQ(player->show, 1);
    EXPECT_EQ(plane.verticalSpeed, 0.0f);
}

} // namespace
} // namespace game_test
