// The plane's flight model: thrust, drag, lift, the roll bands, steering and the angle wrap.

#include "tests/game/GameFixture.h"

#include "engine/world/CVWaterManager.h"
#include "game/CPLPlane.h"

#include <cmath>

namespace game_test
{
namespace
{

constexpr float kMaxRoll = 1.3707963f;
constexpr float kPi = 3.14159265358979f;

// The thrust that holds a speed against the drag at coefficient 1.5.
float LevelThrust(float speed)
{
    return 0.55f * speed * speed * 1.5f * 1.293f;
}

class PlaneFlight : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_EQ(plane.Init("player"), 1);
        SVehicleKeys table = keys.Table();
        plane.SetKeys(&table);
        plane.Reset();
        savedWater = g_fWaterLevel;
        g_fWaterLevel = -1000.0f;
    }
    void TearDown() override
    {
        g_fWaterLevel = savedWater;
        GameTest::TearDown();
    }

    // High in the air, far above the last ground point.
    void InTheAir()
    {
        plane.position = math::Vector3(0, 500, 0);
        plane.lastContact = math::Vector3(0, 0, 0);
        plane.onGround = 0;
    }

    void Frames(int n, float dt)
    {
        g_Timer.frameTime = dt;
        for (int i = 0; i < n; ++i)
            plane.UpdatePhysics();
    }

    CPLPlane plane;
    TestKeys keys;
    float savedWater = 0.0f;
};

TEST_F(PlaneFlight, ThrustRampsToItsLimitsAndTheBrakeRaisesTheDrag)
{
    plane.onGround = 1;
    keys.w.down = 1;
    Frames(10, 0.1f);
    EXPECT_NEAR(plane.thrust, 1000.0f, 1e-3f);
    Frames(7, 0.1f);
    EXPECT_NEAR(plane.thrust, 1700.0f, 1e-3f); // after 1.7 s
    Frames(5, 0.1f);
    EXPECT_EQ(plane.thrust, 1700.0f);
    EXPECT_EQ(plane.dragCoefficient, 1.5f);

    keys.w.down = 0;
    Frames(5, 0.1f);
    EXPECT_EQ(plane.thrust, 1700.0f); // released: kept

    keys.s.down = 1;
    Frames(10, 0.1f);
    EXPECT_NEAR(plane.thrust, 700.0f, 1e-2f);
    EXPECT_EQ(plane.dragCoefficient, 5.0f);
    Frames(40, 0.1f);
    EXPECT_EQ(plane.thrust, -1500.0f);

    keys.w.down = 1; // both held: up and down in the same frame
    Frames(1, 0.1f);
    EXPECT_EQ(plane.thrust, -1500.0f);
    EXPECT_EQ(plane.dragCoefficient, 5.0f);
    keys.s.down = 0;
    Frames(1, 0.1f);
    EXPECT_NEAR(plane.thrust, -1400.0f, 1e-3f);
    EXPECT_EQ(plane.dragCoefficient, 1.5f);
}

TEST_F(PlaneFlight, ReverseThrustRollsBackwardsNoFasterThanTwentyBeforeTheDrag)
{
    plane.onGround = 1;
    plane.thrust = -1500.0f;
    plane.speed = -19.9f;
    keys.s.down = 1;
    Frames(1, 0.1f);
    // Floored at -20, then the drag (always taken off) and the rolling friction (towards 0).
    const float drag = 0.55f * 400.0f * 5.0f * 1.293f;
    EXPECT_NEAR(plane.speed, -20.0f - drag / 800.0f * 0.1f + 0.05f, 1e-4f);
    EXPECT_NEAR(plane.velocity.z, -plane.speed, 1e-4f); // forward is -z: backwards is +z
    EXPECT_NEAR(plane.position.z, -plane.speed * 0.1f * 8.0f, 1e-3f);
}

TEST_F(PlaneFlight, VerticalSpeedFromLiftAgainstGravity)
{
    struct Case
    {
        const char* label;
        float speed, verticalSpeed;
        bool down, up;
        float expected;
    };
    const float dt = 0.01f;
    const Case cases[] = {
        // Level at 28: the sink of gravity is taken back by 0.7 × lift = 14 × dt.
        {"level at 28", 28.0f, 0.0f, false, false, 0.0f},
        // Below 20 the plane sinks: 14 gives 7 × dt back for 10 × dt of gravity.
        {"sinking at 14", 14.0f, 0.0f, false, false, -10.0f * dt + 0.7f * 10.0f * dt},
        {"climb falls back", 28.0f, 1.0f, false, false, 1.0f - 10.0f * dt - 0.2f * 20.0f * dt},
        {"down pulls up", 28.0f, 0.0f, true, false, -10.0f * dt + 20.0f * dt},
        {"up pushes down", 28.0f, 0.0f, false, true, -10.0f * dt - 0.5f * 20.0f * dt},
        {"limited above", 280.0f, 49.99f, true, false, 50.0f},
        {"limited below", 280.0f, -49.99f, false, true, -50.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        plane.Reset();
        InTheAir();
        plane.speed = c.speed;
        plane.thrust = LevelThrust(c.speed);
        plane.verticalSpeed = c.verticalSpeed;
        keys.down.down = c.down;
        keys.up.down = c.up;
        Frames(1, dt);
        EXPECT_NEAR(plane.speed, c.speed, 2e-3f + 1e-4f * c.speed); // float rounding grows with the speed
        EXPECT_NEAR(plane.verticalSpeed, c.expected, 1e-4f);
        // The nose follows the climb; the plane moves by the vertical speed too.
        EXPECT_NEAR(plane.pitch, plane.verticalSpeed / 50.0f, 1e-6f);
        EXPECT_NEAR(plane.position.y, 500.0f + plane.verticalSpeed * dt * 8.0f, 1e-3f);
    }
    // Held level over many frames, the vertical speed stays at 0.
    plane.Reset();
    InTheAir();
    plane.speed = 28.0f;
    plane.thrust = LevelThrust(28.0f);
    keys.down.down = keys.up.down = 0;
    Frames(300, dt);
    EXPECT_EQ(plane.verticalSpeed, 0.0f);
    EXPECT_NEAR(plane.speed, 28.0f, 0.05f);
}

// Gravity along the flight path: with thrust and drag in balance a climbing plane loses speed and
// a diving one gains it, 10 m/s² times the forward axis's height per second.
TEST_F(PlaneFlight, ClimbingCostsSpeedAndDivingGainsIt)
{
    const float dt = 0.1f;
    for (float angle : {0.3f, -0.3f, 0.0f})
    {
        SCOPED_TRACE(testing::Message() << "nose " << angle << " rad up");
        plane.Reset();
        InTheAir();
        plane.speed = 30.0f;
        plane.thrust = LevelThrust(30.0f);
        plane.axes[2] = math::Vector3(0, std::sin(angle), -std::cos(angle)); // the previous frame's
        Frames(1, dt);
        EXPECT_NEAR(plane.speed, 30.0f - dt * 10.0f * std::sin(angle), 2e-3f);
    }
}

TEST_F(PlaneFlight, RollBandsInTheAirAndTheRelaxNearTheGround)
{
    struct Case
    {
        const char* label;
        float roll;
        bool left, right;
        float expected;
    };
    // dt 0.1: one full step is 0.11; the bands end at maxRoll - 0.7 and maxRoll - 0.2 (and 0.7,
    // 0.2 when levelling out).
    const Case cases[] = {
        {"right, full rate", 0.0f, false, true, 0.11f},
        {"right, half rate", 0.6f, false, true, 0.655f},
        {"right, fifth", 1.1f, false, true, 1.122f},
        {"right, at the limit", 1.36f, false, true, kMaxRoll},
        {"left, full rate", 0.0f, true, false, -0.11f},
        {"left, half rate", -0.6f, true, false, -0.655f},
        {"left, at the limit", -1.36f, true, false, -kMaxRoll},
        {"level from 1.0", 1.0f, false, false, 0.89f},
        {"level from 0.75", 0.75f, false, false, 0.695f},
        {"level from 0.25", 0.25f, false, false, 0.228f},
        {"level from 0.01", 0.01f, false, false, 0.0f},
        {"level from 0.0005", 0.0005f, false, false, 0.0f},
        {"level from -1.0", -1.0f, false, false, -0.89f},
        {"level from -0.5", -0.5f, false, false, -0.445f},
        {"level from -0.1", -0.1f, false, false, -0.078f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        plane.Reset();
        InTheAir();
        plane.roll = c.roll;
        keys.left.down = c.left;
        keys.right.down = c.right;
        Frames(1, 0.1f);
        EXPECT_NEAR(plane.roll, c.expected, 1e-5f);
        EXPECT_NEAR(plane.yaw, 0.1f * plane.roll * 0.6f, 1e-6f); // a banked plane turns
    }

    // Near the ground (within 5 units of the last contact) the keys steer and the roll relaxes.
    plane.Reset();
    plane.position = math::Vector3(0, 4.0f, 0);
    plane.lastContact = math::Vector3(0, 0, 0);
    plane.onGround = 0;
    plane.roll = 0.5f;
    keys.left.down = 1;
    keys.right.down = 0;
    Frames(1, 0.1f);
    EXPECT_NEAR(plane.roll, 0.478f, 1e-6f);
    EXPECT_NEAR(plane.yaw, -0.05f + 0.1f * 0.478f * 0.6f, 1e-6f);

    // On the ground the roll is the ground's and the yaw only the steering's.
    plane.Reset();
    plane.onGround = 1;
    plane.roll = 0.3f;
    plane.pitch = 0.2f;
    keys.left.down = 0;
    keys.right.down = 1;
    Frames(1, 0.1f);
    EXPECT_EQ(plane.roll, 0.3f);
    EXPECT_EQ(plane.pitch, 0.2f);
    EXPECT_NEAR(plane.yaw, 0.05f, 1e-7f);
}

TEST_F(PlaneFlight, HoldingRightKeepsTheRollAtItsLimitAndTurnsAtASteadyRate)
{
    InTheAir();
    plane.speed = 28.0f;
    plane.thrust = LevelThrust(28.0f);
    keys.right.down = 1;
    Frames(40, 0.1f);
    EXPECT_EQ(plane.roll, kMaxRoll);
    for (int i = 0; i < 50; ++i)
    {
        const float before = plane.yaw;
        Frames(1, 0.1f);
        float turned = plane.yaw - before;
        if (turned < -kPi)
            turned += 2.0f * kPi; // across the wrap
        EXPECT_NEAR(turned, 0.1f * 0.6f * kMaxRoll, 1e-5f);
        EXPECT_GE(plane.yaw, -kPi);
        EXPECT_LE(plane.yaw, kPi);
    }
}

TEST_F(PlaneFlight, AnglesAreKeptWithinAHalfTurn)
{
    plane.onGround = 1;
    plane.yaw = 3.1f;
    plane.roll = 3.3f;
    plane.pitch = -3.5f;
    keys.right.down = 1;
    Frames(1, 0.2f);
    EXPECT_NEAR(plane.yaw, 3.2f - 2.0f * kPi, 1e-5f);
    EXPECT_NEAR(plane.roll, 3.3f - 2.0f * kPi, 1e-5f);
    EXPECT_NEAR(plane.pitch, -3.5f + 2.0f * kPi, 1e-5f);
}

TEST_F(PlaneFlight, TheWorldMatrixAndTheAxesFollowTheAngles)
{
    InTheAir();
    plane.speed = 10.0f;
    plane.thrust = LevelThrust(10.0f);
    plane.yaw = 0.5f;
    Frames(1, 0.1f);
    const math::Matrix& world = **plane.worldMatrix;
    math::Matrix expected;
    math::MatrixRotationYawPitchRoll(&expected, plane.yaw, plane.pitch, plane.roll);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(world.m[r][c], expected.m[r][c]);
    EXPECT_EQ(world._41, plane.position.x);
    EXPECT_EQ(world._42, plane.position.y);
    EXPECT_EQ(world._43, plane.position.z);
    // Forward is the rest axis (0, 0, -1) turned: the third row negated.
    EXPECT_NEAR(plane.axes[2].x, -expected._31, 1e-6f);
    EXPECT_NEAR(plane.axes[2].z, -expected._33, 1e-6f);
    // The move used the forward axis of the frame before (yaw 0): straight along -z.
    EXPECT_NEAR(plane.position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(plane.position.z, -10.0f * 0.1f * 8.0f, 2e-3f);
}

TEST_F(PlaneFlight, ADestroyedPlaneDoesNotMove)
{
    InTheAir();
    plane.speed = 30.0f;
    plane.SetDestroyed(1);
    keys.w.down = 1;
    Frames(10, 0.1f);
    EXPECT_EQ(plane.position.y, 500.0f);
    EXPECT_EQ(plane.thrust, 0.0f);
    EXPECT_EQ(plane.speed, 30.0f);
}

TEST_F(PlaneFlight, WithoutKeysTheModelStillRuns)
{
    CPLPlane bare;
    ASSERT_EQ(bare.Init("player"), 1);
    bare.position = math::Vector3(0, 100, 0);
    g_Timer.frameTime = 0.1f;
    bare.UpdatePhysics();
    EXPECT_NEAR(bare.verticalSpeed, -1.0f, 1e-6f);
    EXPECT_EQ(bare.thrust, 0.0f);
}

} // namespace
} // namespace game_test
