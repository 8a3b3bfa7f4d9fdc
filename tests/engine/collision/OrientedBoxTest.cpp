/*
 * Tests for box overlap (SOBBIntersect), for CVOrientedBox construction and transformation, and
 * for the corner and bound helpers. The overlap cases run as a parameterised table. The other
 * tests compare whole boxes through ExpectBox, component by component within 1e-6. CVOrientedBox
 * holds a localBox and a worldBox. The tests expect Transform to recompute only worldBox from
 * localBox and return its address. They expect TransformInto to write to the caller's box and
 * leave worldBox as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

#include "engine/collision/CVOrientedBox.h"
#include "engine/collision/SOBB.h"
#include "tests/engine/collision/CollisionFixtures.h"

using collision_test::Box;
using math::Vector3;

namespace
{
const float kR = std::sqrt(0.5f); // 1 / sqrt(2)

struct OverlapCase
{
    const char* name;
    SOBB a;
    SOBB b;
    int expected;
};

void PrintTo(const OverlapCase& c, std::ostream* os)
{
    *os << c.name;
}

// Value-initialised: zero axes, centre and half extents. The cases expect it to overlap a far box
// when passed first but to be separated when passed second, so argument order matters here.
const SOBB kZeroBox{};
const SOBB kCube = Box({0, 0, 0}, {0.5f, 0.5f, 0.5f});
// kCube turned 45 degrees about z.
const SOBB kTurnedCube{{{kR, kR, 0}, {-kR, kR, 0}, {0, 0, 1}}, {0, 0, 0}, {0.5f, 0.5f, 0.5f}};

// A long thin rod along x, and one along (0, 1, 1) turned 45 degrees about its own axis,
// offset by (0, g, -g): every face projection overlaps, but the rods' common perpendicular
// (0, -1, 1) separates them once sqrt(2) g exceeds their radii (0.283 on that axis).
SOBB RodX()
{
    return Box({0, 0, 0}, {5, 0.1f, 0.1f});
}
// On the unit axis (0, -1, 1)/sqrt(2), each rod's two 0.1 half extents project to 0.0707 apiece,
// 0.283 for both rods together. The offset projects to sqrt(2) g: 0.424 for g = 0.3 separates,
// 0.212 for g = 0.15 does not.
SOBB SkewRod(float g)
{
    return SOBB{{{0, kR, kR}, {kR, -0.5f, 0.5f}, {-kR, -0.5f, 0.5f}}, {0, g, -g}, {5, 0.1f, 0.1f}};
}

// Faces exactly touching count as overlap. The z case separates because the cubes' half sizes add
// up to 1, less than the 1.5 apart.
const OverlapCase kOverlapCases[] = {
    {"identical boxes", kCube, kCube, 1},
    {"faces touching at distance 1.0", kCube, Box({1.0f, 0, 0}, {0.5f, 0.5f, 0.5f}), 1},
    {"faces apart at distance 1.0001", kCube, Box({1.0001f, 0, 0}, {0.5f, 0.5f, 0.5f}), 0},
    {"apart along the first box's z only", kCube, Box({0.2f, 0.2f, 1.5f}, {0.5f, 0.5f, 0.5f}), 0},
    // A cube turned 45 degrees about z reaches 0.707 in x: only the second box's x axis
    // separates at 1.25 (0.707 + 0.5 < 1.25), none of the turned box's own axes.
    {"only the second box's axis separates", kTurnedCube, Box({1.25f, 0, 0}, {0.5f, 0.5f, 0.5f}), 0},
    {"turned cube reaching the second box", kTurnedCube, Box({1.2f, 0, 0}, {0.5f, 0.5f, 0.5f}), 1},
    {"rods separated edge to edge", RodX(), SkewRod(0.3f), 0},
    {"rods crossing", RodX(), SkewRod(0.15f), 1},
    {"zero box first overlaps a far box", kZeroBox, Box({100, 0, 0}, {1, 1, 1}), 1},
    {"zero box second is separated by a far first box", Box({100, 0, 0}, {1, 1, 1}), kZeroBox, 0},
    {"zero box second inside the first box", kCube, kZeroBox, 1},
};

class SOBBIntersectTest : public ::testing::TestWithParam<OverlapCase>
{
};

TEST_P(SOBBIntersectTest, Overlap)
{
    const OverlapCase& c = GetParam();
    EXPECT_EQ(SOBBIntersect(&c.a, &c.b), c.expected);
}

// Gives the same name sanitisation as a lambda, since gtest parameter names allow only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Boxes, SOBBIntersectTest, ::testing::ValuesIn(kOverlapCases),
                         [](const auto& info)
                         {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// The trace labels a failure with the vector being compared; each component has its own 1e-6
// tolerance.
void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

void ExpectBox(const SOBB& box, const Vector3 (&axes)[3], Vector3 center, Vector3 half)
{
    ExpectNear(box.axes[0], axes[0], "axis 0");
    ExpectNear(box.axes[1], axes[1], "axis 1");
    ExpectNear(box.axes[2], axes[2], "axis 2");
    ExpectNear(box.center, center, "centre");
    ExpectNear(box.halfExtents, half, "half extents");
}

const Vector3 kIdentity[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
} // namespace

// Centre (min + max) / 2 and half extents (max - min) / 2, e.g. (1,2,3)..(3,6,9) gives (2,4,6) and
// (1,2,3). Minimum and maximum are not swapped, so x from 3 to 1 gives a half extent of -1.
TEST(CVOrientedBoxTest, SetFromMinMaxFillsBothBoxesWithoutReordering)
{
    struct Case
    {
        Vector3 min, max, center, half;
    };
    const Case cases[] = {
        {{1, 2, 3}, {3, 6, 9}, {2, 4, 6}, {1, 2, 3}},
        {{3, 0, 0}, {1, 0, 0}, {2, 0, 0}, {-1, 0, 0}}, // minimum above maximum: negative extent
    };
    for (const Case& c : cases)
    {
        CVOrientedBox box(c.min, c.max);
        ExpectBox(box.localBox, kIdentity, c.center, c.half);
        ExpectBox(box.worldBox, kIdentity, c.center, c.half);
    }
}

TEST(CVOrientedBoxTest, DefaultIsTheZeroBoxWithIdentityAxes)
{
    CVOrientedBox box;
    ExpectBox(box.localBox, kIdentity, {0, 0, 0}, {0, 0, 0});
    ExpectBox(box.worldBox, kIdentity, {0, 0, 0}, {0, 0, 0});
}

// Row-vector matrices: scaleMove = scale * translate scales first, then moves. The centre (1,2,3)
// becomes (2,4,6), then (7,4,6). The 90-degree turn sends (1,2,3) to 1·(0,0,-1) + 2·(0,1,0) +
// 3·(1,0,0) = (3,2,-1). The half extents stay put even under scaling.
TEST(CVOrientedBoxTest, TransformMovesAxesAndCentreAndKeepsHalfExtents)
{
    math::Matrix translate, rotate, scale, scaleMove;
    math::MatrixTranslation(&translate, 5, 0, 0);
    // The angle is a float approximation of pi/2, so the axes come out only near their exact
    // values, within ExpectBox's tolerance.
    math::MatrixRotationY(&rotate, 3.14159265f / 2);
    math::MatrixScaling(&scale, 2, 2, 2);
    math::MatrixMultiply(&scaleMove, &scale, &translate);

    struct Case
    {
        const char* name;
        const math::Matrix* m;
        Vector3 axes[3];
        Vector3 center;
    };
    const Case cases[] = {
        {"translation", &translate, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {6, 2, 3}},
        // Row vectors: (1, 0, 0) turns into (0, 0, -1) about y.
        {"90 degrees about y", &rotate, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {3, 2, -1}},
        // Axes carry the scale and are not normalised; the centre is scaled, then moved.
        {"scale then move", &scaleMove, {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {7, 4, 6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVOrientedBox box(SOBB{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 2, 3}, {0.5f, 1, 1.5f}});
        const SOBB* world = box.Transform(*c.m);
        EXPECT_EQ(world, &box.worldBox);
        ExpectBox(box.worldBox, c.axes, c.center, {0.5f, 1, 1.5f});
        ExpectBox(box.localBox, kIdentity, {1, 2, 3}, {0.5f, 1, 1.5f});

        SOBB into{};
        // Built from (0,0,0)..(2,4,6): centre (1,2,3) like box, so the same expected centres
        // apply, with half extents (1,2,3).
        CVOrientedBox other(Vector3{0, 0, 0}, Vector3{2, 4, 6});
        other.TransformInto(&into, *c.m);
        ExpectBox(into, c.axes, c.center, {1, 2, 3});
        ExpectBox(other.worldBox, kIdentity, {1, 2, 3}, {1, 2, 3}); // untouched
    }
}

TEST(SOBBTest, CornersFollowTheSignTableAndBoundsEncloseThem)
{
    const SOBB box = Box({10, 20, 30}, {1, 2, 3});
    Vector3 corners[8];
    // Corner order: 0 takes + on all axes, 1 to 3 take - on x, y, z respectively, 4 to 6 take - on
    // the pairs xy, yz, xz, and 7 takes - on all.
    GetOBBCorners(&box, corners);
    const Vector3 expected[8] = {{11, 22, 33}, {9, 22, 33},  {11, 18, 33}, {11, 22, 27},
                                 {9, 18, 33},  {11, 18, 27}, {9, 22, 27},  {9, 18, 27}};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(corners[k], expected[k]) << "corner " << k;

    Vector3 min, max;
    GetOBBBounds(&box, &min, &max);
    EXPECT_EQ(min, (Vector3{9, 18, 27}));
    EXPECT_EQ(max, (Vector3{11, 22, 33}));

    // Turned 45 degrees about y, a unit cube reaches sqrt(2)/2 in x and z.
    const SOBB turned{{{kR, 0, -kR}, {0, 1, 0}, {kR, 0, kR}}, {0, 0, 0}, {0.5f, 0.5f, 0.5f}};
    GetOBBBounds(&turned, &min, &max);
    ExpectNear(min, {-kR, -0.5f, -kR}, "turned min");
    ExpectNear(max, {kR, 0.5f, kR}, "turned max");
}

TEST(SOBBTest, BoundsTakeEachCornerUnlessAlreadyBeyondIt)
{
    // Equal values and NaNs are taken over, so the last corner decides both: corner 7 alone
    // comes out as -0 from a -0 centre, and inf - inf makes the corners of the minus side NaN.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        SOBB box;
        Vector3 min, max;
    };
    const Case cases[] = {
        {"-0 in the last corner",
         Box({-0.0f, -0.0f, -0.0f}, {0, 0, 0}),
         {-0.0f, -0.0f, -0.0f},
         {-0.0f, -0.0f, -0.0f}},
        {"NaN in the last corner", Box({inf, 0, 0}, {inf, 1, 1}), {nan, nan, nan}, {nan, nan, nan}},
    };
    // Compares bit patterns, so -0 and +0 differ, and any NaN matches any NaN, which == would
    // never allow.
    const auto same = [](float a, float b)
    { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(float)) == 0; };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector3 min, max;
        GetOBBBounds(&c.box, &min, &max);
        EXPECT_TRUE(same(min.x, c.min.x) && same(min.y, c.min.y) && same(min.z, c.min.z))
            << min.x << " " << min.y << " " << min.z;
        EXPECT_TRUE(same(max.x, c.max.x) && same(max.y, c.max.y) && same(max.z, c.max.z))
            << max.x << " " << max.y << " " << max.z;
    }
}
