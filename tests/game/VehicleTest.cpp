// Actors and vehicles: finding the 3D object, keys, reset, destruction and the vehicle sounds.

#include "tests/game/GameFixture.h"

#include "audio/CVAudioGroup.h"
#include "game/CPLActor.h"
#include "game/CPLLevel.h"
#include "game/CPLObject.h"
#include "game/CPLVehicle.h"
#include "input/CVInputManager.h"

#include <cmath>

namespace game_test
{
namespace
{

// Each test gets one CPLVehicle; any sounds it is given live in the global audio manager, so
// TearDown has to release the vehicle first.
class Vehicle : public GameTest
{
protected:
    void TearDown() override
    {
        v.Release(); // the audio manager's own release leaves groups alone
        GameTest::TearDown();
    }

    // The vehicle on "player" with the four sounds of the archive in a group of its own.
    void GiveSounds()
    {
        ASSERT_NO_FATAL_FAILURE(StartAudio());
        // The archive is open only while the four sounds are read, and it is closed again with
        // nullptr once they are added.
        ASSERT_EQ(g_AudioManager.LoadFileLib("data\\audio.vfl"), 1);
        v.soundGroup = g_AudioManager.AddGroup("PlaneSounds");
        v.explodeSound = g_AudioManager.AddSound("explode", 0);
        v.engineSound = g_AudioManager.AddSound("engine", 1);
        v.windSound = g_AudioManager.AddSound("wind", 1);
        v.groundSound = g_AudioManager.AddSound("ground", 1);
        g_AudioManager.LoadFileLib(nullptr);
        // The ASSERT inside the loop only leaves GiveSounds, so the tests wrap each call in
        // ASSERT_NO_FATAL_FAILURE to stop there too.
        for (CVAudioObject* o : {v.explodeSound, v.engineSound, v.windSound, v.groundSound})
        {
            ASSERT_NE(o, nullptr);
            v.soundGroup->AddAudioObject(o);
        }
    }

    CPLVehicle v;
};

// Runs before any game object of the test is made: the level, a global, fetched the menu keys
// while the globals were constructed, and the input manager built before it kept them watched.
TEST(GameGlobals, TheLevelsKeysAreWatchedFromStartUpWhateverTheLinkOrder)
{
    ASSERT_NE(CPLObject::s_pKeyUp, nullptr);
    // The level's key pointers point straight into the input manager's key array, so they see its
    // state with no copying.
    EXPECT_EQ(CPLObject::s_pKeyUp, &g_InputManager.keys[0xC8]);
    EXPECT_EQ(CPLObject::s_pKeyReturn, &g_InputManager.keys[0x1C]);
    for (SKeyState* key : {CPLObject::s_pKeyUp, CPLObject::s_pKeyDown, CPLObject::s_pKeyLeft,
                           CPLObject::s_pKeyRight, CPLObject::s_pKeyEscape, CPLObject::s_pKeyReturn})
        EXPECT_EQ(key->watched, 1);
    // At least six keys are watched, since the six checked above all are; other code may watch
    // more.
    EXPECT_GE(g_InputManager.watchedCount, 6);
    EXPECT_EQ(g_pUnboundKey->down + g_pUnboundKey->pressed + g_pUnboundKey->released, 0);
    EXPECT_EQ(g_WorldScale, 8.0f);
    EXPECT_EQ(g_WindWobble, 1.0f);
}

TEST_F(Vehicle, InitFindsTheObjectIgnoringCaseAndTakesOverItsWorldMatrix)
{
    // The matrix is unlocked and its x translation set to 5 first, so the locking and the reset
    // done by Init can be seen afterwards.
    player->matrixLocked = 0;
    (*player->worldMatrix)._41 = 5.0f;
    EXPECT_EQ(v.type, 1);
    ASSERT_EQ(v.Init("PLAYER"), 1);
    EXPECT_EQ(v.Get3DObject(), player);
    // The vehicle keeps the address of the object's matrix pointer, not a copy of the matrix, so
    // the vehicle and the object share one matrix.
    EXPECT_EQ(v.worldMatrix, &player->worldMatrix);
    EXPECT_EQ(player->matrixLocked, 1);
    EXPECT_EQ((*player->worldMatrix)._41, 0.0f);
    EXPECT_EQ((*player->worldMatrix)._44, 1.0f);

    CPLVehicle missing;
    EXPECT_EQ(missing.Init("nobody"), 0);
    EXPECT_EQ(missing.Get3DObject(), nullptr);
    CPLActor actor;
    EXPECT_EQ(actor.Init("nobody"), 0);
    EXPECT_EQ(actor.LoadFromFile("plane.lib"), 0);
    // Both Init calls on an unknown name, the vehicle's and the actor's, write this line, so it is
    // expected twice.
    EXPECT_EQ(CountLog("pl3d ERROR : couldn't get object 'nobody' !"), 2);
}

TEST_F(Vehicle, LoadFromFileAddsAMovingObjectOrLogsTheFile)
{
    ASSERT_EQ(v.LoadFromFile("plane.lib"), 1);
    ASSERT_NE(v.object, nullptr);
    // A loaded vehicle gets a new, non-static object of its own rather than the placed "player".
    EXPECT_NE(v.object, player);
    EXPECT_EQ(v.object->isStatic, 0);
    EXPECT_EQ(v.object->matrixLocked, 1);
    EXPECT_EQ(v.worldMatrix, &v.object->worldMatrix);

    // Only a missing default mesh makes the manager give up.
    g_MeshManager.Release();
    CPLVehicle none;
    EXPECT_EQ(none.LoadFromFile("gone.lib"), 0);
    EXPECT_EQ(none.object, nullptr);
    EXPECT_EQ(CountLog("FEHLER in CPLVehicle::LoadFromFile(): Objekt gone.lib konnte nicht geladen werden"),
              1);
    g_MeshManager.CreateDefaultMesh();
}

TEST_F(Vehicle, SetKeysFillsEveryGapWithTheUnboundKeyAndKeepsWhatItHad)
{
    TestKeys k;
    SVehicleKeys given = k.Table();
    // A null entry is a gap: SetKeys puts g_pUnboundKey there, so the update code never reads a
    // null key.
    given.a = nullptr;
    given.d = nullptr;
    v.SetKeys(&given);
    ASSERT_NE(v.keys, nullptr);
    EXPECT_EQ(v.keys->up, &k.up);
    EXPECT_EQ(v.keys->s, &k.s);
    EXPECT_EQ(v.keys->a, g_pUnboundKey);
    EXPECT_EQ(v.keys->d, g_pUnboundKey);

    // An all-null table changes nothing: a null entry keeps what the slot had, whether that is a
    // real key or the unbound one.
    const SVehicleKeys empty{};
    v.SetKeys(&empty);
    EXPECT_EQ(v.keys->up, &k.up);
    EXPECT_EQ(v.keys->w, &k.w);
    EXPECT_EQ(v.keys->a, g_pUnboundKey);

    SKeyState other{};
    SVehicleKeys one{};
    one.a = &other;
    v.SetKeys(&one);
    EXPECT_EQ(v.keys->a, &other);
    EXPECT_EQ(v.keys->up, &k.up);

    CPLVehicle fresh;
    // A null table on a fresh vehicle fills every slot. The loop walks the eight pointers as one
    // array starting at up, so it assumes they lie next to each other in that order.
    fresh.SetKeys(nullptr);
    SKeyState** entries = &fresh.keys->up;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(entries[i], g_pUnboundKey) << "entry " << i;
}

TEST_F(Vehicle, ResetPutsTheVehicleBackToItsObjectsPlacement)
{
    player->position = math::Vector3(10, 20, -5);
    // The rotation is stored as pitch, yaw, roll, while the expected matrix below is built from
    // yaw, pitch, roll, so the test also checks that Reset reorders the angles.
    player->rotation = math::Vector3(0.5f, 1.0f, 0.25f); // pitch, yaw, roll
    ASSERT_EQ(v.Init("player"), 1);
    v.speed = 12.0f;
    v.thrust = 900.0f;
    v.velocity = math::Vector3(1, 2, 3);
    // Destroying the vehicle hides its object, and Reset must show it again.
    v.SetDestroyed(1);
    EXPECT_EQ(player->show, 0);
    v.Reset();

    EXPECT_EQ(v.IsDestroyed(), 0);
    EXPECT_EQ(player->show, 1);
    EXPECT_EQ(v.speed, 0.0f);
    EXPECT_EQ(v.thrust, 0.0f);
    EXPECT_EQ(v.velocity.x + v.velocity.y + v.velocity.z, 0.0f);
    EXPECT_EQ(v.yaw, 1.0f);
    EXPECT_EQ(v.pitch, 0.5f);
    EXPECT_EQ(v.roll, 0.25f);
    math::Matrix expected;
    math::MatrixRotationYawPitchRoll(&expected, 1.0f, 0.5f, 0.25f);
    expected._41 = 10;
    expected._42 = 20;
    expected._43 = -5;
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ((*player->worldMatrix).m[i / 4][i % 4], expected.m[i / 4][i % 4]) << i;
    // The axes are the matrix's rows.
    EXPECT_NEAR(v.axes[2].x, expected._31, 1e-6f);
    EXPECT_NEAR(v.axes[2].y, expected._32, 1e-6f);
    EXPECT_NEAR(v.axes[0].z, expected._13, 1e-6f);

    // A vehicle with no object only logs on Reset and returns: its speed of 3 is left as it was.
    CPLVehicle unplaced;
    unplaced.speed = 3.0f;
    unplaced.Reset();
    EXPECT_EQ(unplaced.speed, 3.0f);
    EXPECT_EQ(CountLog("FEHLER in CPLVehicle::Reset: object nicht gesetzt"), 1);
}

TEST_F(Vehicle, EngineSoundFollowsThrustAndSpeed)
{
    ASSERT_EQ(v.Init("player"), 1);
    ASSERT_NO_FATAL_FAILURE(GiveSounds());
    struct Case
    {
        float thrust, speed;
        int volume, frequency; // base 22050: base / 11025 is 2, 0.8 × base is 17640
    };
    // The rows match a volume of 80 plus 0.255 per unit of thrust, kept within 0..255, and a
    // frequency of 17640 plus 8 per whole unit of thrust and speed. For example thrust 100 and
    // speed 25.5 give 80+25=105 and 17640+4×125×2=18640.
    const Case cases[] = {
        {0.0f, 0.0f, 80, 17640},
        {1700.0f, 0.0f, 255, 17640 + 4 * 1700 * 2},
        {-1500.0f, 0.0f, 0, 17640 - 4 * 1500 * 2},
        {-400.0f, 0.0f, 0, 17640 - 4 * 400 * 2},   // 80 - 102 is below 0
        {700.0f, 0.0f, 255, 17640 + 4 * 700 * 2},  // 258.5, limited
        {699.9f, 10.9f, 255, 17640 + 4 * 709 * 2}, // both truncated
        {100.0f, 25.5f, 105, 17640 + 4 * 125 * 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "thrust " << c.thrust << " speed " << c.speed);
        v.thrust = c.thrust;
        v.speed = c.speed;
        v.UpdateSounds();
        EXPECT_EQ(v.engineSound->playing, 1);
        EXPECT_EQ(v.engineSound->baseFrequency, 22050);
        EXPECT_EQ(v.engineSound->volume, c.volume);
        EXPECT_EQ(v.engineSound->frequency, c.frequency);
    }
}

TEST_F(Vehicle, WindBlowsAboveOneMetrePerSecondWithAWobblingPitch)
{
    ASSERT_EQ(v.Init("player"), 1);
    ASSERT_NO_FATAL_FAILURE(GiveSounds());
    // At a frame time of 0.5 the wind phase moves by 0.5 on each update while the wind blows.
    g_Timer.frameTime = 0.5f;

    v.speed = 1.0f;
    v.UpdateSounds();
    EXPECT_EQ(v.windSound->playing, 0);
    EXPECT_EQ(g_WindPhase, 0.0f); // the phase stands while there is no wind

    // Just over 1 m/s the wind starts. The volume is 12 per unit of speed, so 1.01 gives 12, and
    // the pitch is (22050+240×speed) times the wobble, 1+0.1·sin(phase).
    v.speed = 1.01f;
    v.UpdateSounds();
    EXPECT_EQ(v.windSound->playing, 1);
    EXPECT_EQ(v.windSound->volume, 12);
    EXPECT_FLOAT_EQ(g_WindPhase, 0.5f);
    EXPECT_FLOAT_EQ(g_WindWobble, 1.0f + 0.1f * std::sin(0.5f));
    EXPECT_EQ(v.windSound->frequency, static_cast<int>((22050 + 120 * 1 * 2) * g_WindWobble));

    v.speed = 10.0f;
    v.UpdateSounds();
    EXPECT_EQ(v.windSound->volume, 120);
    EXPECT_EQ(v.windSound->frequency, static_cast<int>((22050 + 120 * 10 * 2) * g_WindWobble));
    v.speed = 30.0f;
    // Twenty more steps of 0.5 would take an unwrapped phase past 10, so the range check below
    // shows that the phase wraps.
    for (int i = 0; i < 20; ++i)
        v.UpdateSounds();
    EXPECT_EQ(v.windSound->volume, 255); // 360, limited
    EXPECT_GE(g_WindPhase, 0.0f);
    EXPECT_LT(g_WindPhase, 6.2832f); // kept within one turn

    v.speed = 0.5f;
    v.UpdateSounds();
    EXPECT_EQ(v.windSound->playing, 0);
}

TEST_F(Vehicle, RollingSoundVolumeFollowsTheSpeedAndIsNeverNegative)
{
    ASSERT_EQ(v.Init("player"), 1);
    ASSERT_NO_FATAL_FAILURE(GiveSounds());
    v.UpdateSounds();
    // A rolling sound that is not playing keeps its volume of 255; UpdateSounds only sets the
    // volume of a sound that is playing.
    EXPECT_EQ(v.groundSound->volume, 255); // not playing: untouched
    v.groundSound->Play();
    const struct
    {
        float speed;
        int volume;
    } cases[] = {{0.0f, 0}, {3.7f, 60}, {12.75f, 240}, {12.8f, 255}, {40.0f, 255}, {-3.0f, 0}, {-20.0f, 0}};
    for (const auto& c : cases)
    {
        v.speed = c.speed;
        v.UpdateSounds();
        EXPECT_EQ(v.groundSound->volume, c.volume) << "speed " << c.speed;
    }
}

TEST_F(Vehicle, OnlyTheFirstDestructionPlaysTheExplosionAndStopsTheLoops)
{
    ASSERT_EQ(v.Init("player"), 1);
    ASSERT_NO_FATAL_FAILURE(GiveSounds());
    v.speed = 20.0f;
    v.UpdateSounds();
    v.groundSound->Play();
    // Speed 20 starts the engine and the wind through UpdateSounds; the rolling sound is started
    // by hand, so all three loops are playing before the crash.
    ASSERT_EQ(v.engineSound->playing + v.windSound->playing + v.groundSound->playing, 3);

    v.SetDestroyed(1);
    EXPECT_EQ(v.explodeSound->playing, 1);
    EXPECT_EQ(v.engineSound->playing + v.windSound->playing + v.groundSound->playing, 0);
    EXPECT_EQ(player->show, 0);

    v.explodeSound->Stop();
    v.SetDestroyed(1);
    EXPECT_EQ(v.explodeSound->playing, 0);
    v.Reset(); // through SetDestroyed(0): nothing plays
    EXPECT_EQ(v.explodeSound->playing, 0);
    EXPECT_EQ(player->show, 1);
}

TEST_F(Vehicle, MuteAndReleaseWorkOnTheWholeGroup)
{
    ASSERT_EQ(v.Init("player"), 1);
    ASSERT_NO_FATAL_FAILURE(GiveSounds());
    v.MuteSounds(1);
    // Muting goes to every member of the group, the one-shot explode sound included.
    EXPECT_EQ(v.engineSound->muted + v.windSound->muted + v.groundSound->muted + v.explodeSound->muted, 4);
    v.MuteSounds(0);
    EXPECT_EQ(v.engineSound->muted, 0);

    const int objects = g_AudioManager.objects.count;
    v.Release();
    // Release deletes the vehicle's four sound objects and its group from the manager, and clears
    // its pointers.
    EXPECT_EQ(g_AudioManager.objects.count, objects - 4);
    EXPECT_EQ(g_AudioManager.groups.count, 0);
    EXPECT_EQ(v.soundGroup, nullptr);
    EXPECT_EQ(v.engineSound, nullptr);
    EXPECT_EQ(v.explodeSound, nullptr);
    // Without sounds every sound step is skipped.
    v.speed = 5.0f;
    // With every sound pointer null, the sound update, muting, a second Release and Reset must all
    // get through.
    v.UpdateSounds();
    v.MuteSounds(1);
    v.Release();
    v.Reset();
}

TEST_F(Vehicle, TheLevelKeepsOneCameraTarget)
{
    // The tracker counts its UpdateCamera calls, which shows which target the level passes the
    // camera update to.
    struct Tracker : CPLActor
    {
        int updates = 0;
        void UpdateCamera() override { ++updates; }
    } first, second;
    first.SetCamera(1);
    g_Level.SetCameraTarget(&first);
    // Setting the current target again does not detach it.
    g_Level.SetCameraTarget(&first); // the same one again stays attached
    EXPECT_EQ(first.cameraAttached, 1);
    g_Level.UpdateCamera();
    EXPECT_EQ(first.updates, 1);
    second.SetCamera(1);
    // A new target detaches the old one, and from then on only the new one is updated.
    g_Level.SetCameraTarget(&second);
    EXPECT_EQ(first.cameraAttached, 0);
    g_Level.UpdateCamera();
    EXPECT_EQ(second.updates, 1);
    EXPECT_EQ(first.updates, 1);
    // A null target detaches the current one and leaves the level with none.
    g_Level.SetCameraTarget(nullptr);
    EXPECT_EQ(second.cameraAttached, 0);
}

} // namespace
} // namespace game_test
