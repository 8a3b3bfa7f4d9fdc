// Camera: chase glide and blend, free axes, other modes, frustum planes and the box test.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/CVCamera.h"
#include "engine/core/CVTimer.h"

namespace
{

constexpr float kEps = 1e-4f;

class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedFrameTime = g_Timer.frameTime;
        g_Timer.frameTime = 0.02f;
    }
    void TearDown() override { g_Timer.frameTime = savedFrameTime; }

    float savedFrameTime = 0.0f;
    CVCamera camera;
};

math::Vector3 Transform(const math::Vector3& p, const math::Matrix& m)
{
    math::Vector3 out;
    math::Vec3TransformCoord(&out, &p, &m);
    return out;
}

void ExpectNear(const math::Vector3& a, const math::Vector3& b, float eps = kEps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Rotations written out by hand (row vectors, left-handed), so that the expected views below do
// not come from the math library the camera uses.
struct Rot3
{
    float m[3][3];
};

Rot3 operator*(const Rot3& a, const Rot3& b) // a turns first
{
    Rot3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

Rot3 Transposed(const Rot3& a)
{
    Rot3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[j][i];
    return r;
}

Rot3 AboutX(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    return Rot3{{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
}
Rot3 AboutY(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    return Rot3{{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
}
Rot3 AboutZ(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    return Rot3{{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}
// Roll first, then pitch, then yaw.
Rot3 YawPitchRoll(float yaw, float pitch, float roll)
{
    return AboutZ(roll) * AboutX(pitch) * AboutY(yaw);
}

math::Matrix WorldMatrix(const Rot3& r, const math::Vector3& at)
{
    return math::Matrix(r.m[0][0], r.m[0][1], r.m[0][2], 0, r.m[1][0], r.m[1][1], r.m[1][2], 0, //
                        r.m[2][0], r.m[2][1], r.m[2][2], 0, at.x, at.y, at.z, 1);
}

// The upper 3 x 3 of a matrix against a rotation, row by row.
void ExpectRotation(const math::Matrix& m, const Rot3& expected, const char* what)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m.m[i][j], expected.m[i][j], 1e-4f) << what << ", row " << i << ", column " << j;
}

// Runs the chase blend to its end.
void FinishBlend(CVCamera& camera)
{
    for (int i = 0; i < 1000 && camera.blend != 2.0f; ++i)
        camera.Update();
    ASSERT_EQ(camera.blend, 2.0f);
}

TEST_F(CameraTest, ChaseOnFreshCameraFinishesBlendAtOnce)
{
    EXPECT_EQ(camera.SetMode(CVCamera::MODE_CHASE), 1);
    camera.Update();
    EXPECT_EQ(camera.blend, 2.0f);
    EXPECT_EQ(camera.currentOrientation, math::Quaternion(0, 0, 0, 1));
    // initial position (0, 0, -10) at distance 10
    EXPECT_NEAR(camera.view._41, 0.0f, kEps);
    EXPECT_NEAR(camera.view._42, 0.0f, kEps);
    EXPECT_NEAR(camera.view._43, 20.0f, kEps);
}

TEST_F(CameraTest, DistanceGlidesAtTenPerSecondAndStopsExactly)
{
    struct Case
    {
        float target;
        float rate;
        float afterOne; // after one update of 0.02 s
    };
    const Case cases[] = {
        {9.5f, -10.0f, 9.8f}, {10.5f, 10.0f, 10.2f}, {10.0f, 10.0f, 10.0f}, // equal: positive rate, no glide
    };
    for (const Case& c : cases)
    {
        CVCamera cam;
        cam.SetMode(CVCamera::MODE_CHASE);
        cam.SetTargetDistance(c.target);
        EXPECT_EQ(cam.distanceRate, c.rate) << c.target;
        cam.Update();
        EXPECT_NEAR(cam.currentDistance, c.afterOne, kEps) << c.target;
        for (int i = 0; i < 10; ++i)
            cam.Update();
        EXPECT_EQ(cam.currentDistance, c.target) << "stops exactly on the target";
    }
}

TEST_F(CameraTest, FinishedBlendKeepsViewWhileDistanceGlides)
{
    camera.SetMode(CVCamera::MODE_CHASE);
    camera.Update(); // finishes the initial blend
    const math::Matrix before = camera.view;
    camera.SetTargetDistance(60.0f);
    camera.Update();
    EXPECT_NEAR(camera.currentDistance, 10.2f, kEps);
    EXPECT_EQ(camera.view, before);
}

TEST_F(CameraTest, TwoUpdatesAdvanceTheBlendFromTheSameStart)
{
    camera.SetMode(CVCamera::MODE_CHASE);
    camera.Update();
    math::Matrix world;
    math::MatrixRotationY(&world, 1.0f);
    world._41 = 5.0f;
    world._42 = 6.0f;
    world._43 = 7.0f;
    camera.UpdateChase(&world);
    EXPECT_EQ(camera.blend, 0.0f);
    EXPECT_EQ(camera.position, math::Vector3(5, 6, 7));
    const math::Quaternion start = camera.startOrientation;
    const math::Quaternion target = camera.targetOrientation;
    const float speed = camera.blendSpeed;
    EXPECT_NEAR(speed, 1.0f / std::fabs(math::QuaternionDot(&start, &target)), kEps);

    camera.Update();
    camera.Update();
    EXPECT_NEAR(camera.blend, 2.0f * 0.02f * speed, kEps);
    math::Quaternion expected;
    math::QuaternionSlerp(&expected, &start, &target, 2.0f * 0.02f * speed);
    EXPECT_NEAR(camera.currentOrientation.x, expected.x, kEps);
    EXPECT_NEAR(camera.currentOrientation.y, expected.y, kEps);
    EXPECT_NEAR(camera.currentOrientation.z, expected.z, kEps);
    EXPECT_NEAR(camera.currentOrientation.w, expected.w, kEps);
}

TEST_F(CameraTest, OppositeOrientationStandsStill)
{
    camera.SetMode(CVCamera::MODE_CHASE);
    camera.Update();
    // half a turn about y: the quaternion (0, 1, 0, 0) is orthogonal to the identity
    const math::Matrix world(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1);
    camera.UpdateChase(&world);
    EXPECT_EQ(camera.blendSpeed, 0.0f);
    camera.Update();
    camera.Update();
    EXPECT_EQ(camera.blend, 0.0f);
    EXPECT_NEAR(camera.currentOrientation.w, 1.0f, kEps);
}

TEST_F(CameraTest, ChasedObjectSitsAtViewOffsetPlusDistance)
{
    // the game's settings: offset below the centre, yaw pi and 5 degrees of pitch
    camera.SetMode(CVCamera::MODE_CHASE);
    camera.viewOffset = math::Vector3(0.0f, -1.2f, 0.0f);
    math::Quaternion offset;
    math::QuaternionRotationYawPitchRoll(&offset, 3.14159265f, 0.0872665f, 0.0f);
    camera.SetTargetRotation(offset);
    math::Matrix world;
    math::MatrixRotationYawPitchRoll(&world, 0.3f, 0.1f, -0.2f);
    world._41 = 100.0f;
    world._42 = 50.0f;
    world._43 = -30.0f;
    camera.UpdateChase(&world);
    for (int i = 0; i < 200 && camera.blend != 2.0f; ++i)
        camera.Update();
    ASSERT_EQ(camera.blend, 2.0f);
    ExpectNear(Transform(math::Vector3(100.0f, 50.0f, -30.0f), camera.view),
               math::Vector3(0.0f, -1.2f, 10.0f), 1e-3f);
}

TEST_F(CameraTest, UnknownModeKeepsViewButExtractsFrustum)
{
    camera.Update();
    const math::Matrix before = camera.view;
    camera.SetMode(3);
    camera.position = math::Vector3(1000, 0, 0);
    for (SFrustumPlane& p : camera.frustum)
        p = SFrustumPlane{123.0f, math::Vector3(0, 0, 0)};
    camera.Update();
    EXPECT_EQ(camera.view, before);
    EXPECT_NEAR(math::Vec3Length(&camera.frustum[CVCamera::PLANE_LEFT].normal), 1.0f, kEps);
}

TEST_F(CameraTest, FreeAxesTurnByTheAnglesOnEveryCall)
{
    camera.SetMode(CVCamera::MODE_FREE);
    camera.angles = math::Vector3(0.0f, 0.1f, 0.0f); // pitch 0.1 per call
    camera.Update();
    EXPECT_NEAR(std::acos(camera.forward.z), 0.1f, kEps);
    camera.Update();
    EXPECT_NEAR(std::acos(camera.forward.z), 0.2f, kEps);
    // the view maps the eye to the origin and the forward axis onto view z
    ExpectNear(Transform(camera.position, camera.view), math::Vector3(0, 0, 0));
    ExpectNear(Transform(camera.position + camera.forward, camera.view), math::Vector3(0, 0, 1));
}

TEST_F(CameraTest, LookAtModeUsesPositionLookAtAndUp)
{
    camera.SetMode(CVCamera::MODE_LOOKAT);
    camera.position = math::Vector3(0, 0, -5);
    camera.lookAt = math::Vector3(0, 0, 5);
    camera.Update();
    ExpectNear(Transform(math::Vector3(0, 0, 5), camera.view), math::Vector3(0, 0, 10));
}

TEST_F(CameraTest, AnglesModeInvertsTheCameraTransform)
{
    camera.angles = math::Vector3(0.5f, 0.0f, 0.0f);
    camera.position = math::Vector3(1, 2, 3);
    camera.Update();
    EXPECT_EQ(camera.transform._41, 1.0f);
    ExpectNear(Transform(math::Vector3(1, 2, 3), camera.view), math::Vector3(0, 0, 0));
}

TEST_F(CameraTest, FrustumOfTheInitialCamera)
{
    camera.Update(); // mode 1: eye at (0, 0, -10) looking along +z
    struct Case
    {
        int plane;
        math::Vector3 inside;
        math::Vector3 outside;
    };
    const Case cases[] = {
        {CVCamera::PLANE_LEFT, {0, 0, 0}, {-20, 0, 0}},
        {CVCamera::PLANE_RIGHT, {0, 0, 0}, {20, 0, 0}},
        {CVCamera::PLANE_TOP, {0, 0, 0}, {0, 20, 0}},
        {CVCamera::PLANE_BOTTOM, {0, 0, 0}, {0, -20, 0}},
        {CVCamera::PLANE_FAR, {0, 0, 6480}, {0, 0, 6500}},
        {CVCamera::PLANE_NEAR, {0, 0, -9.9f}, {0, 0, -10.1f}},
    };
    for (const Case& c : cases)
    {
        const SFrustumPlane& p = camera.frustum[c.plane];
        EXPECT_NEAR(math::Vec3Length(&p.normal), 1.0f, kEps) << c.plane;
        EXPECT_LT(p.d + math::Vec3Dot(&p.normal, &c.inside), 0.0f) << c.plane;
        EXPECT_GT(p.d + math::Vec3Dot(&p.normal, &c.outside), 0.0f) << c.plane;
    }
    // the near plane lies at clip z = -w, closer to the eye than the projection's 0.1
    const SFrustumPlane& nearPlane = camera.frustum[CVCamera::PLANE_NEAR];
    EXPECT_NEAR(-nearPlane.d / nearPlane.normal.z - (-10.0f), 0.05f, 1e-3f);
}

// The orders of the rotations: in the chase the offset turns before the chased object, in mode 1
// roll, pitch and yaw turn in this order, and in mode 2 the pitch, yaw and roll steps are applied
// in this order. A turned and tilted input tells each order from its swap.
TEST_F(CameraTest, ChaseTurnsTheOffsetFirstThenTheObject)
{
    const float pitch5 = 0.0872665f;
    camera.SetMode(CVCamera::MODE_CHASE);
    math::Quaternion offset;
    math::QuaternionRotationYawPitchRoll(&offset, 3.14159265f, pitch5, 0.0f); // the game's offset
    camera.SetTargetRotation(offset);
    struct Case
    {
        float yaw, pitch, roll;
    };
    for (const Case& c : {Case{0.8f, 0.0f, 0.0f}, Case{-2.1f, 0.3f, 0.0f}, Case{1.2f, -0.25f, 0.4f}})
    {
        const Rot3 object = YawPitchRoll(c.yaw, c.pitch, c.roll);
        const math::Matrix world = WorldMatrix(object, math::Vector3(40, 20, -70));
        camera.UpdateChase(&world);
        FinishBlend(camera);
        // The view turns world axes into camera axes: the inverse of offset, then object.
        const Rot3 expected = Transposed(YawPitchRoll(3.14159265f, pitch5, 0.0f) * object);
        ExpectRotation(camera.view, expected, "chase");
        if (c.pitch == 0.0f && c.roll == 0.0f)
        {
            EXPECT_NEAR(camera.view._21, 0.0f, 1e-5f) << "a level object keeps the right axis level";
        }
    }
}

TEST_F(CameraTest, AnglesModeTurnsRollThenPitchThenYaw)
{
    camera.angles = math::Vector3(0.6f, 0.3f, 0.2f);
    camera.position = math::Vector3(1, 2, 3);
    camera.Update();
    const Rot3 r = YawPitchRoll(0.6f, 0.3f, 0.2f);
    ExpectRotation(camera.transform, r, "camera transform");
    ExpectRotation(camera.view, Transposed(r), "view");
}

TEST_F(CameraTest, FreeAxesTurnByPitchThenYawThenRoll)
{
    camera.SetMode(CVCamera::MODE_FREE);
    camera.angles = math::Vector3(0.6f, 0.3f, 0.2f);
    camera.Update();
    // From the initial axes the three steps turn about x, y and z.
    const Rot3 m = AboutX(0.3f) * AboutY(0.6f) * AboutZ(0.2f);
    ExpectRotation(camera.view, Transposed(m), "one update");
    // Turned about the turned axes, the next step is the same turn again.
    camera.Update();
    ExpectRotation(camera.view, Transposed(m * m), "two updates");
}

// A world matrix that is not a number, once, must not stay in the camera: the blend would carry
// it on for good and the box test would find every box inside.
TEST_F(CameraTest, ChaseIgnoresAWorldMatrixThatIsNotANumber)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        int row, column;
        float value;
    };
    const Case cases[] = {
        {"rotation", 0, 0, nan}, {"rotation", 2, 1, inf}, {"position", 3, 1, nan}, {"position", 3, 2, -inf}};
    // Behind the camera, which looks along +z from (0, 0, -10) at the object in the origin.
    const float behind[6] = {-1, -1, -32, 1, 1, -30};
    for (const Case& c : cases)
    {
        CVCamera cam;
        cam.SetMode(CVCamera::MODE_CHASE);
        const math::Matrix good = WorldMatrix(AboutY(0.0f), math::Vector3(0, 0, 0));
        cam.UpdateChase(&good);
        FinishBlend(cam);
        ASSERT_EQ(cam.TestBox(behind), 0) << c.what;
        const math::Matrix view = cam.view;

        math::Matrix bad = good;
        bad.m[c.row][c.column] = c.value;
        cam.UpdateChase(&bad);
        cam.Update();
        cam.Update();
        EXPECT_EQ(cam.view, view) << c.what;
        EXPECT_EQ(cam.position, math::Vector3(0, 0, 0)) << c.what;
        EXPECT_EQ(cam.TestBox(behind), 0) << c.what;

        // The next good matrix is followed as ever.
        const math::Matrix turned = WorldMatrix(AboutY(0.5f), math::Vector3(5, 0, 0));
        cam.UpdateChase(&turned);
        FinishBlend(cam);
        ExpectRotation(cam.view, Transposed(AboutY(0.5f)), c.what);
        ExpectNear(Transform(math::Vector3(5, 0, 0), cam.view), math::Vector3(0, 0, 10));
    }
}

TEST_F(CameraTest, LookAtWithoutALineOfSightKeepsTheLastView)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        math::Vector3 position, lookAt, up;
    };
    const Case cases[] = {
        {"eye on the look-at point", {0, 0, 5}, {0, 0, 5}, {0, 1, 0}},
        {"up along the line of sight", {0, 0, -5}, {0, 10, -5}, {0, 1, 0}},
        {"eye not a number", {nan, 0, -5}, {0, 0, 5}, {0, 1, 0}},
    };
    const float behind[6] = {-1, -1, -40, 1, 1, -38};
    for (const Case& c : cases)
    {
        CVCamera cam;
        cam.SetMode(CVCamera::MODE_LOOKAT);
        cam.position = math::Vector3(0, 0, -5);
        cam.lookAt = math::Vector3(0, 0, 5);
        cam.Update();
        const math::Matrix view = cam.view;
        ASSERT_EQ(cam.TestBox(behind), 0);

        cam.position = c.position;
        cam.lookAt = c.lookAt;
        cam.up = c.up;
        cam.Update();
        EXPECT_EQ(cam.view, view) << c.what;
        EXPECT_EQ(cam.TestBox(behind), 0) << c.what;
        for (const SFrustumPlane& p : cam.frustum)
            EXPECT_NEAR(math::Vec3Length(&p.normal), 1.0f, kEps) << c.what;
    }
}

TEST(CameraBoxTest, ClassifiesBoxesAgainstAUnitCube)
{
    CVCamera camera;
    // planes of the cube |x|, |y|, |z| <= 1, normals outwards
    const math::Vector3 normals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i)
        camera.frustum[i] = SFrustumPlane{-1.0f, normals[i]};
    struct Case
    {
        const char* what;
        float box[6];
        int expected;
    };
    const Case cases[] = {
        {"inside", {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}, 1},
        {"outer corner on a plane", {-0.5f, -0.5f, -0.5f, 1.0f, 0.5f, 0.5f}, 2},
        {"inner corner on a plane", {1.0f, -0.5f, -0.5f, 2.0f, 0.5f, 0.5f}, 2},
        {"crossing", {0.5f, -0.5f, -0.5f, 1.5f, 0.5f, 0.5f}, 2},
        {"enclosing the frustum", {-2, -2, -2, 2, 2, 2}, 2},
        {"outside", {1.5f, -0.5f, -0.5f, 2.0f, 0.5f, 0.5f}, 0},
        {"outside below", {-0.5f, -3.0f, -0.5f, 0.5f, -1.01f, 0.5f}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(camera.TestBox(c.box), c.expected) << c.what;
}

} // namespace
