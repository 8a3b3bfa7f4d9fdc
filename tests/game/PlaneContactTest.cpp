// The plane's ground contact: object contacts, the landing limits, slope alignment, the water,
// the terrain below, and the destruction effects.

#include "tests/game/GameFixture.h"

#include "engine/core/CVCamera.h"
#include "engine/world/CVEnvironmentManager.h"
#include "engine/world/CVExplosion.h"
#include "engine/world/CVSplashSystem.h"
#include "engine/world/CVTerrainManager.h"
#include "engine/world/CVWaterManager.h"
#include "game/CPLLevel.h"
#include "game/CPLPlane.h"
#include "tools/TerrainWriter.h"

#include <array>
#include <functional>
#include <cmath>

namespace game_test
{
namespace
{

constexpr float kDegree = 3.14159265358979f / 180.0f;

// A triangle around (0, 0) at height h in the middle, its normal tilted by `degrees` about z
// (towards +x): normal (sin, cos, 0).
std::array<math::Vector3, 3> Slope(float h, float degrees)
{
    const float a = degrees * kDegree;
    std::array<math::Vector3, 3> t = {math::Vector3(-10, 0, -10), math::Vector3(0, 0, 10),
                                      math::Vector3(10, 0, -10)};
    for (math::Vector3& p : t)
    {
        // Turn about z by -a: (x, 0) goes to (x cos a, -x sin a), which tilts the normal to +x.
        const float x = p.x;
        p.x = x * std::cos(a);
        p.y = h - x * std::sin(a);
    }
    return t;
}

class PlaneContact : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_EQ(plane.Init("player"), 1);
        plane.Reset();
        savedWater = g_fWaterLevel;
        g_fWaterLevel = -1000.0f;
        ring.collisionMode = 1;
    }
    void TearDown() override
    {
        g_fWaterLevel = savedWater;
        if (plane.explosion)
            DeleteEffect(plane.explosion);
        delete plane.splash;
        plane.explosion = nullptr;
        plane.splash = nullptr;
        g_pTerrain = nullptr;
        delete terrain;
        GameTest::TearDown();
    }

    // The plane's box where the plane stands: what the collision pass and the contact read.
    void Place(float y)
    {
        plane.position = math::Vector3(0, y, 0);
        Sync();
    }

    // The world matrix the flight model would write, and the engine's update of the box.
    void Sync()
    {
        math::Matrix& world = **plane.worldMatrix;
        math::MatrixRotationYawPitchRoll(&world, plane.yaw, plane.pitch, plane.roll);
        world._41 = plane.position.x;
        world._42 = plane.position.y;
        world._43 = plane.position.z;
        player->Update();
    }

    void AddContact(const std::array<math::Vector3, 3>& triangle, CVSceneObject* tag)
    {
        SContactList& list = player->contacts;
        ASSERT_NE(list.entries, nullptr);
        list.tag = tag;
        for (int i = 0; i < 3; ++i)
            list.entries[list.count].triangle[i] = triangle[i];
        list.AddContact();
    }

    void MakeEffects()
    {
        plane.explosion =
            CreateExplosion(30.0f, 40.0f, "bilder\\exp", "dds", 8, "bilder\\expart.dds", 15.0f, nullptr);
        plane.splash = new CVSplashSystem("bilder\\watersplash.dds");
    }

    // A flat terrain at height 0 with 4 x 4 pages of 256 units, from (0, 0) to (1024, 1024).
    void MakeFlatTerrain()
    {
        tools::SHeightfieldTerrain spec;
        spec.pagesPerSide = 4;
        spec.waterLevel = -50.0f;
        CVFileInMemory bytes;
        tools::WriteTerrainFile(bytes, tools::MakeHeightfieldTerrain(spec));
        ASSERT_TRUE(tools::SaveTerrainLibrary("flat.vtr", bytes));
        terrain = new CVTerrainManager("flat");
        ASSERT_EQ(CVTerrainManager::s_bValid, 1);
        g_pTerrain = terrain;
        g_fWaterLevel = -1000.0f; // far below, so the water never decides
    }

    CPLPlane plane;
    CVSceneObject ground; // solid
    CVSceneObject ring;   // flown through
    CVTerrainManager* terrain = nullptr;
    float savedWater = 0.0f;
};

TEST_F(PlaneContact, TheLandingLimitsAtTouchdownAndWhileRolling)
{
    struct Case
    {
        float degrees;
        int wasOnGround;
        int destroyed;
    };
    const Case cases[] = {
        {0.0f, 0, 0},  {20.0f, 0, 0}, // up · n 0.94: lands
        {24.0f, 0, 0}, {25.0f, 0, 1}, // the touchdown limit 0.91 lies at about 24.5 degrees
        {30.0f, 0, 1},                // 0.87 crashes a touchdown
        {30.0f, 1, 0},                // but is tolerated while rolling
        {36.0f, 1, 0}, {38.0f, 1, 1}, // the rolling limit 0.8: about 36.9 degrees
        {40.0f, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees, on the ground before " << c.wasOnGround);
        plane.Reset();
        plane.onGround = c.wasOnGround;
        plane.verticalSpeed = -3.0f;
        Place(1.5f);
        player->contacts.Alloc();
        AddContact(Slope(1.0f, c.degrees), &ground);
        plane.UpdateGroundContact();
        EXPECT_EQ(plane.IsDestroyed(), c.destroyed);
        EXPECT_EQ(plane.onGround, 1);
        EXPECT_EQ(plane.verticalSpeed, 0.0f);
        // Lifted onto the slope under its centre, half its height above it.
        EXPECT_NEAR(plane.position.y, 1.0f + kHalfHeight, 1e-4f);
        EXPECT_NEAR(plane.lastContact.y, 1.0f, 1e-4f);
        EXPECT_NEAR(plane.groundPlane.normal.x, std::sin(c.degrees * kDegree), 1e-5f);
        // Slopes with a normal y above 0.7 are followed, 70 percent of the angle a frame.
        EXPECT_NEAR(plane.roll, -0.7f * c.degrees * kDegree, 1e-4f);
        EXPECT_NEAR((*player->worldMatrix)._42, plane.position.y, 1e-5f);
        EXPECT_NEAR(player->worldBox->center.y, plane.position.y, 1e-4f); // the box moved along
    }
}

// A touchdown touches one ground triangle with many of the plane's own triangles (up to the
// list's fifteen): the plane still follows the ground once a frame, 70 percent of the angle,
// instead of once per contact, which turned it over on a gentle landing.
TEST_F(PlaneContact, ManyContactsWithOneGroundAlignThePlaneOnceAFrame)
{
    for (int contacts : {1, 2, 15})
    {
        SCOPED_TRACE(testing::Message() << contacts << " contacts");
        plane.Reset();
        plane.onGround = 0;
        plane.roll = -0.02f; // a touchdown a little banked
        plane.pitch = -0.016f;
        plane.verticalSpeed = -0.8f;
        // What the flight model does between two contact tests: the axes from the angles.
        const auto axesFromAngles = [&]
        {
            math::Matrix world;
            math::MatrixRotationYawPitchRoll(&world, plane.yaw, plane.pitch, plane.roll);
            math::Vec3TransformNormalArray(plane.axes, sizeof(math::Vector3), plane.restAxes,
                                           sizeof(math::Vector3), &world, 3);
        };
        axesFromAngles();
        Place(10.5f);
        float roll = plane.roll;
        for (int frame = 0; frame < 5; ++frame)
        {
            player->contacts.Alloc();
            for (int i = 0; i < contacts; ++i)
                AddContact(Slope(1.0f, 0.0f), &ground);
            plane.UpdateGroundContact();
            ASSERT_EQ(plane.IsDestroyed(), 0) << "frame " << frame;
            EXPECT_EQ(plane.onGround, 1);
            axesFromAngles();
            Sync();
            EXPECT_LT(std::fabs(plane.roll), std::fabs(roll) * 0.31f + 1e-6f) << "frame " << frame;
            roll = plane.roll;
        }
        EXPECT_LT(std::fabs(plane.pitch), 1e-4f);
    }
}

TEST_F(PlaneContact, WhichContactsCount)
{
    struct Case
    {
        const char* label;
        std::vector<std::pair<std::array<math::Vector3, 3>, bool>> contacts; // triangle, flown through
        int onGroundBefore;
        float height; // expected position y
        int onGround;
        int destroyed;
    };
    const auto flat = [](float h) { return Slope(h, 0.0f); };
    const std::array<math::Vector3, 3> vertical = {math::Vector3(5, -10, -10), math::Vector3(5, 10, 0),
                                                   math::Vector3(5, -10, 10)};
    const std::array<math::Vector3, 3> collinear = {math::Vector3(-5, 0, 0), math::Vector3(0, 0, 0),
                                                    math::Vector3(5, 0, 0)};
    // Walls 5 units beside the plane's centre that lean 0.2 over their 20 units of height: the
    // vertical line through the plane meets their planes about 500 units above or below it.
    const std::array<math::Vector3, 3> leaningOut = {math::Vector3(4.9f, 10, -10), math::Vector3(5.1f, 30, 0),
                                                     math::Vector3(4.9f, 10, 10)};
    const std::array<math::Vector3, 3> leaningIn = {math::Vector3(5.1f, 10, -10), math::Vector3(4.9f, 30, 0),
                                                    math::Vector3(5.1f, 10, 10)};
    // The plane's box (8 by 2 by 12) reaches 7.28 units from its centre: half its diagonal.
    const Case cases[] = {
        {"the highest wins, first", {{flat(19.5f), false}, {flat(16.0f), false}}, 0, 20.5f, 1, 0},
        {"the highest wins, last", {{flat(16.0f), false}, {flat(19.5f), false}}, 0, 20.5f, 1, 0},
        {"below the plane counts too", {{flat(14.0f), false}}, 0, 15.0f, 1, 0},
        {"flown-through objects are skipped", {{flat(19.0f), true}}, 0, 20.0f, 0, 0},
        {"and keep the ground state", {{flat(19.0f), true}}, 1, 20.0f, 1, 0},
        {"a skipped ring among solid ground", {{flat(25.0f), true}, {flat(18.0f), false}}, 0, 19.0f, 1, 0},
        // The line through the plane misses a vertical wall: no height, but its test crashes.
        {"a vertical wall", {{vertical, false}}, 0, 20.0f, 1, 1},
        // Nor does a plane that the line meets beyond the plane's reach give a height.
        {"a wall leaning away", {{leaningOut, false}}, 0, 20.0f, 1, 1},
        {"a wall leaning over the plane", {{leaningIn, false}}, 0, 20.0f, 1, 1},
        {"ground out of reach below", {{flat(12.0f), false}}, 0, 20.0f, 1, 0},
        {"a leaning wall among ground", {{leaningIn, false}, {flat(18.0f), false}}, 1, 19.0f, 1, 1},
        {"ground just in reach", {{flat(12.8f), false}}, 0, 13.8f, 1, 0},
        // Collinear corners give no plane at all: skipped instead of a jump to y = hh.
        {"a degenerate triangle", {{collinear, false}}, 0, 20.0f, 0, 0},
        {"a degenerate triangle before ground", {{collinear, false}, {flat(18.0f), false}}, 0, 19.0f, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        plane.Reset();
        plane.onGround = c.onGroundBefore;
        Place(20.0f);
        player->contacts.Alloc();
        for (const auto& [triangle, through] : c.contacts)
            AddContact(triangle, through ? &ring : &ground);
        plane.UpdateGroundContact();
        EXPECT_NEAR(plane.position.y, c.height, 1e-4f);
        EXPECT_EQ(plane.onGround, c.onGround);
        EXPECT_EQ(plane.IsDestroyed(), c.destroyed);
        EXPECT_EQ(plane.roll, 0.0f);
        EXPECT_TRUE(std::isfinite(plane.position.y));
    }
}

// A crash into a wall that leans a little from the vertical blows the plane up where it hit the
// wall: not hundreds of units above it, nor under the water with a splash far from the plane.
TEST_F(PlaneContact, ACrashIntoANearlyVerticalWallExplodesWhereThePlaneIs)
{
    MakeEffects();
    g_fWaterLevel = 0.0f;
    for (float lean : {0.2f, -0.2f})
    {
        SCOPED_TRACE(testing::Message() << "leaning " << lean << " over 20");
        plane.Reset();
        plane.explosion->running = 0;
        plane.splash->Start(0);
        Place(20.0f);
        player->contacts.Alloc();
        const float low = 5.0f - lean / 2, high = 5.0f + lean / 2;
        AddContact({math::Vector3(low, 10, -10), math::Vector3(high, 30, 0), math::Vector3(low, 10, 10)},
                   &ground);
        plane.UpdateGroundContact();
        EXPECT_EQ(plane.IsDestroyed(), 1);
        EXPECT_EQ(plane.position.y, 20.0f);
        EXPECT_EQ(plane.explosion->running, 1);
        EXPECT_EQ(plane.explosion->world._42, 20.0f);
        EXPECT_EQ(plane.splash->active, 0);
    }
}

TEST_F(PlaneContact, TheWaterSinksOrBlowsUpThePlane)
{
    MakeEffects();
    struct Case
    {
        float y;
        int destroyed, explosion, splash;
    };
    // Water at 0, half height 1: the bottom meets the water below y = 1.
    const Case cases[] = {{1.5f, 0, 0, 0}, {0.5f, 1, 1, 0}, {-0.5f, 1, 0, 1}, {0.0f, 1, 0, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "y " << c.y);
        g_fWaterLevel = 0.0f;
        plane.Reset();
        plane.explosion->running = 0;
        plane.splash->Start(0);
        Place(c.y);
        player->contacts.Alloc();
        plane.UpdateGroundContact();
        EXPECT_EQ(plane.IsDestroyed(), c.destroyed);
        EXPECT_EQ(plane.explosion->running, c.explosion);
        EXPECT_EQ(plane.splash->active, c.splash);
        EXPECT_EQ(plane.IsEffectRunning(), c.explosion | c.splash);
        if (c.destroyed)
        {
            EXPECT_EQ(plane.position.y, 1.0f); // held at water height + hh
            EXPECT_EQ((*player->worldMatrix)._42, 1.0f);
            EXPECT_EQ(player->show, 0);
        }
        if (c.explosion)
        {
            EXPECT_EQ(plane.explosion->world._42, c.y);
        }
        if (c.splash)
        {
            EXPECT_EQ(plane.splash->position.y, 0.0f);
            EXPECT_EQ(plane.splash->position.x, 0.0f);
        }
    }
    // A contact below the water surface sinks the plane too.
    g_fWaterLevel = 0.0f;
    plane.Reset();
    plane.explosion->running = 0;
    plane.splash->Start(0);
    Place(1.2f);
    player->contacts.Alloc();
    AddContact(Slope(-1.5f, 0.0f), &ground); // centre at -0.5, below the surface
    plane.UpdateGroundContact();
    EXPECT_EQ(plane.IsDestroyed(), 1);
    EXPECT_EQ(plane.splash->active, 1);
}

TEST_F(PlaneContact, TheTerrainBelowCarriesThePlaneAndNothingBesideIt)
{
    ASSERT_NO_FATAL_FAILURE(MakeFlatTerrain());
    g_fWaterLevel = -3.0f; // the sea around the terrain, under the plane's bottom
    struct Case
    {
        const char* label;
        math::Vector3 at;
        float y;
        int onGround;
    };
    const Case cases[] = {
        {"sunk into the ground", {500, 0.5f, 500}, 1.0f, 1},
        {"just touching", {500, 1.0f - 1e-4f, 500}, 1.0f, 1},
        {"above it", {500, 10.0f, 500}, 10.0f, 0},
        // Off the terrain there is no ground: not lifted by its half height every frame.
        {"beside the terrain", {-500, 0.5f, 500}, 0.5f, 0},
        {"beyond its far edge", {500, 0.5f, 2000}, 0.5f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        plane.Reset();
        plane.onGround = 1;
        plane.lastContact = math::Vector3(1, 2, 3);
        plane.position = c.at;
        Sync();
        player->contacts.Alloc();
        plane.UpdateGroundContact();
        EXPECT_NEAR(plane.position.y, c.y, 1e-5f);
        EXPECT_EQ(plane.onGround, c.onGround);
        EXPECT_EQ(plane.IsDestroyed(), 0);
        // The point below the plane: on the terrain its ground, off it the water level that the
        // terrain's query answers with there (not the last terrain height).
        const bool over = c.onGround || c.y == 10.0f;
        EXPECT_EQ(plane.lastContact, math::Vector3(c.at.x, over ? 0.0f : g_fWaterLevel, c.at.z));
    }
    // No terrain at all: only objects and the water stop the plane.
    g_pTerrain = nullptr;
    plane.onGround = 1;
    plane.UpdateGroundContact();
    EXPECT_EQ(plane.onGround, 0);
}

TEST_F(PlaneContact, ADestroyedPlaneIsLeftAlone)
{
    Place(20.0f);
    plane.SetDestroyed(1);
    player->contacts.Alloc();
    AddContact(Slope(30.0f, 0.0f), &ground);
    plane.UpdateGroundContact();
    EXPECT_EQ(plane.position.y, 20.0f);
    EXPECT_EQ(plane.onGround, 0);
}

TEST_F(PlaneContact, TheChaseCameraFollowsThePlaneOnceAttached)
{
    g_pCamera->SetMode(1);
    plane.SetCamera(1);
    EXPECT_EQ(plane.cameraAttached, 1);
    EXPECT_EQ(g_Level.cameraTarget, &plane);
    EXPECT_EQ(g_pCamera->mode, 4);
    EXPECT_EQ(g_pCamera->targetDistance, 60.0f);
    EXPECT_EQ(g_pCamera->viewOffset.y, -1.2f);
    EXPECT_EQ(g_pCamera->viewOffset.x + g_pCamera->viewOffset.z, 0.0f);
    math::Quaternion expected;
    math::QuaternionRotationYawPitchRoll(&expected, 3.14159265358979f, 0.0872665f, 0.0f);
    EXPECT_FLOAT_EQ(g_pCamera->rotationOffset.x, expected.x);
    EXPECT_FLOAT_EQ(g_pCamera->rotationOffset.y, expected.y);
    EXPECT_FLOAT_EQ(g_pCamera->rotationOffset.w, expected.w);

    Place(7.0f);
    plane.UpdateCamera();
    EXPECT_EQ(g_pCamera->position.y, 7.0f);
    plane.SetCamera(0);
    Place(9.0f);
    plane.UpdateCamera();
    EXPECT_EQ(g_pCamera->position.y, 7.0f);
    g_Level.SetCameraTarget(nullptr);
}

} // namespace
} // namespace game_test

namespace game_test
{
namespace
{

bool Finite(const math::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void ExpectFinite(const CPLPlane& p)
{
    EXPECT_TRUE(Finite(p.position));
    EXPECT_TRUE(Finite(p.velocity));
    for (const math::Vector3& axis : p.axes)
        EXPECT_TRUE(Finite(axis));
    EXPECT_TRUE(Finite(p.lastContact));
    EXPECT_TRUE(Finite(p.groundPlane.normal) && std::isfinite(p.groundPlane.d));
    EXPECT_TRUE(std::isfinite(p.yaw) && std::isfinite(p.pitch) && std::isfinite(p.roll));
    EXPECT_TRUE(std::isfinite(p.speed) && std::isfinite(p.thrust) && std::isfinite(p.verticalSpeed));
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite((*p.worldMatrix)->m[i / 4][i % 4]));
}

TEST_F(PlaneContact, NoNonFiniteValueReachesThePlane)
{
    struct Case
    {
        const char* label;
        std::function<void()> prepare;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        // Rounding can push a dot product of unit vectors past 1; a stretched axis does it surely.
        {"an axis longer than 1 on a slope",
         [&]
         {
             Place(1.5f);
             plane.axes[0] = math::Vector3(0, 1.5f, 0);
             AddContact(Slope(1.0f, 0.0f), &ground);
         }},
        {"zero axes",
         [&]
         {
             Place(1.5f);
             for (math::Vector3& axis : plane.axes)
                 axis = math::Vector3(0, 0, 0);
             AddContact(Slope(1.0f, 10.0f), &ground);
         }},
        // Nearly parallel to the vertical line through the plane: far away, but finite.
        {"a nearly vertical wall",
         [&]
         {
             Place(1.5f);
             AddContact(
                 {math::Vector3(0.0002f, -10, -10), math::Vector3(0, 10, 0), math::Vector3(0.0002f, -10, 10)},
                 &ground);
         }},
        {"a placement that is not a number",
         [&]
         {
             player->position = math::Vector3(nan, INFINITY, 0);
             player->rotation = math::Vector3(nan, 0, -INFINITY);
             plane.Reset();
             Place(1.5f);
         }},
        {"a speed beyond any float's square",
         [&]
         {
             Place(100.0f);
             plane.speed = 1e30f;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        plane.Reset();
        player->contacts.Alloc();
        c.prepare();
        plane.UpdateGroundContact();
        ExpectFinite(plane);
        g_Timer.frameTime = 0.1f;
        plane.UpdatePhysics();
        ExpectFinite(plane);
        player->position = math::Vector3(0, 0, 0);
        player->rotation = math::Vector3(0, 0, 0);
    }
}

} // namespace
} // namespace game_test
