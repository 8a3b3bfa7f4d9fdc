/*
 * Table-driven googletest checks of the intersection routines: ray against triangle, ray against
 * oriented box, triangle against triangle and triangle against box. Two single tests cover nearly
 * parallel triangle planes and the box projection interval. Each case table goes through ValuesIn
 * into an empty parameterised fixture. CaseName turns each case's name into the test name, and the
 * PrintTo overloads make failure messages show that name instead of raw bytes. The expected values
 * fix where the routines draw their lines: touching counts as a hit, back faces and near-zero
 * determinants do not, and ray reach is finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <utility>

#include "engine/collision/Intersection.h"
#include "tests/engine/collision/CollisionFixtures.h"

using collision_test::Box;
using math::Vector3;

namespace
{
// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_', e.g. "through a corner" gives "through_a_corner". The cast to unsigned char keeps
// isalnum defined for negative char values. Names in one table must stay distinct after this
// replacement.
template <typename Case> std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

// The straight-down direction shared by most ray cases.
const Vector3 kDown{0, -1, 0};

// Upward-facing: (c1 - c0) x (c2 - c0) points to +y.
const Vector3 kGround[3] = {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}};
// The same triangle as kGround with its last two corners swapped, so its normal points to -y; the
// "back face" case expects a ray from above to miss it.
const Vector3 kGroundBack[3] = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}};
// (c1 - c0) x (c2 - c0) has y 0.000025, below the absolute threshold.
const Vector3 kTiny[3] = {{0, 0, 0}, {0, 0, 0.005f}, {0.005f, 0, 0}};
// y 0.000098 and 0.000102: just below and just above the threshold of 0.0001.
const Vector3 kJustBelow[3] = {{0, 0, 0}, {0, 0, 0.0099f}, {0.0099f, 0, 0}};
const Vector3 kJustAbove[3] = {{0, 0, 0}, {0, 0, 0.0101f}, {0.0101f, 0, 0}};

// expected is the routine's return value (1 hit, 0 miss); t is the hit distance, compared only
// when expected is nonzero.
struct RayTriangleCase
{
    const char* name;
    Vector3 origin, direction;
    const Vector3* triangle;
    int expected;
    float t;
};

// Found by argument-dependent lookup when gtest prints a parameter, so failures name the case.
void PrintTo(const RayTriangleCase& c, std::ostream* os)
{
    *os << c.name;
}

// t counts in units of the direction vector. The slanted ray (0.5, -2, 0.5) reaches (0.5, 0, 0.5)
// at t = 1, though the vector's length is about 2.12. "behind the origin" expects a hit at t = -2,
// and corner and edge points count as inside.
const RayTriangleCase kRayTriangleCases[] = {
    {"inside from above", {0.5f, 3, 0.5f}, kDown, kGround, 1, 3},
    {"through a corner", {2, 1, 0}, kDown, kGround, 1, 1},
    {"through an edge", {1, 1, 1}, kDown, kGround, 1, 1},
    {"beside the triangle", {1.5f, 1, 1.5f}, kDown, kGround, 0, 0},
    {"back face", {0.5f, 3, 0.5f}, kDown, kGroundBack, 0, 0},
    {"behind the origin", {0.5f, -2, 0.5f}, kDown, kGround, 1, -2},
    {"edge-on in its plane", {-1, 0, 0.5f}, {1, 0, 0}, kGround, 0, 0},
    {"below the determinant threshold", {0.001f, 1, 0.001f}, kDown, kTiny, 0, 0},
    {"just below the determinant threshold", {0.001f, 1, 0.001f}, kDown, kJustBelow, 0, 0},
    {"just above the determinant threshold", {0.001f, 1, 0.001f}, kDown, kJustAbove, 1, 1},
    {"slanted ray", {0, 2, 0}, {0.5f, -2, 0.5f}, kGround, 1, 1},
};

class RayTriangleTest : public ::testing::TestWithParam<RayTriangleCase>
{
};

TEST_P(RayTriangleTest, Hit)
{
    const RayTriangleCase& c = GetParam();
    // Seeded with a value no case expects, so a hit that leaves t unwritten fails the EXPECT_NEAR.
    float t = 12345;
    EXPECT_EQ(
        IntersectRayTriangle(&c.origin, &c.direction, &c.triangle[0], &c.triangle[1], &c.triangle[2], &t),
        c.expected);
    if (c.expected)
    {
        EXPECT_NEAR(t, c.t, 1e-6f);
    }
    // A null distance pointer must be accepted and give the same result.
    EXPECT_EQ(IntersectRayTriangle(&c.origin, &c.direction, &c.triangle[0], &c.triangle[1], &c.triangle[2],
                                   nullptr),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rays, RayTriangleTest, ::testing::ValuesIn(kRayTriangleCases),
                         CaseName<RayTriangleCase>);

struct RayBoxCase
{
    const char* name;
    Vector3 origin, direction;
    SOBB box;
    int expected;
};

void PrintTo(const RayBoxCase& c, std::ostream* os)
{
    *os << c.name;
}

// 1/sqrt(2), the components of a unit vector at 45 degrees.
const float kR = std::sqrt(0.5f);
// Half extents 1: the box spans [-1, 1] on each axis.
const SOBB kUnit = Box({0, 0, 0}, {1, 1, 1});

// Grazing case: from (-2, 0, 0) along (1, 1, 0)/sqrt(2) the line is y = x + 2, so it meets the
// edge x = -1, y = 1 exactly; 0.1 higher it passes at y = 1.1 and misses. Reach case: the box top
// lies 99989 below y = 99990, inside 99999.9, but 100001 below y = 100002. The turned box reaches
// sqrt(2) ≈ 1.414 in x, so x = 1.3 hits it.
const RayBoxCase kRayBoxCases[] = {
    {"straight down onto the box", {0.5f, 5, 0.5f}, kDown, kUnit, 1},
    {"lying in a face", {1, 5, 0.5f}, kDown, kUnit, 1},
    {"parallel just outside a face", {1.0001f, 5, 0.5f}, kDown, kUnit, 0},
    {"box behind the origin", {0, -5, 0}, kDown, kUnit, 0},
    {"starting inside", {0.2f, 0.3f, -0.4f}, {1, 0, 0}, kUnit, 1},
    {"slanted grazing an edge", {-2, 0, 0}, {kR, kR, 0}, kUnit, 1},
    {"slanted passing an edge", {-2, 0.1f, 0}, {kR, kR, 0}, kUnit, 0},
    // The slab bounds start at -/+99999.9.
    {"box within the ray's reach", {0, 99990, 0}, kDown, kUnit, 1},
    {"box beyond the ray's reach", {0, 100002, 0}, kDown, kUnit, 0},
    // 0.00005 outside the x slab, drifting into it: a slope up to 0.00001 counts as parallel.
    {"slope below the parallel threshold", {1.00005f, 10, 0}, {-0.000009f, -1, 0}, kUnit, 0},
    {"slope above the parallel threshold", {1.00005f, 10, 0}, {-0.000011f, -1, 0}, kUnit, 1},
    {"turned box",
     {1.3f, 5, 0},
     kDown,
     SOBB{{{kR, kR, 0}, {-kR, kR, 0}, {0, 0, 1}}, {0, 0, 0}, {1, 1, 1}},
     1},
};

class RayBoxTest : public ::testing::TestWithParam<RayBoxCase>
{
};

TEST_P(RayBoxTest, Hit)
{
    const RayBoxCase& c = GetParam();
    EXPECT_EQ(IntersectRayOBB(&c.origin, &c.direction, &c.box), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rays, RayBoxTest, ::testing::ValuesIn(kRayBoxCases), CaseName<RayBoxCase>);

struct TriangleTriangleCase
{
    const char* name;
    Vector3 a[3], b[3];
    int expected;
};

void PrintTo(const TriangleTriangleCase& c, std::ostream* os)
{
    *os << c.name;
}

// Cases where the triangles share only an edge or a corner, or where b's corner rests on a's face,
// expect 1: touching counts. A 0.01 gap in or out of the plane expects 0.
const TriangleTriangleCase kTriangleTriangleCases[] = {
    {"coplanar sharing one edge", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, 1},
    {"coplanar sharing one corner", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {{1, 0, 0}, {1, 0, 1}, {2, 0, 0}}, 1},
    {"coplanar with a gap", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {{1, 0, 0.01f}, {0.01f, 0, 1}, {1, 0, 1}}, 0},
    {"coplanar overlapping",
     {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}},
     {{0.5f, 0, 0.5f}, {0.5f, 0, 3}, {3, 0, 0.5f}},
     1},
    {"parallel 0.01 apart",
     {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
     {{0, 0.01f, 0}, {0, 0.01f, 1}, {1, 0.01f, 0}},
     0},
    {"piercing", {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}}, {{0.5f, -1, 0.5f}, {0.5f, 1, 0.5f}, {1, 1, 0.5f}}, 1},
    {"planes cross beside the triangle",
     {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}},
     {{3, -1, 3}, {3, 1, 3}, {4, 1, 3}},
     0},
    {"resting corner on the face",
     {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}},
     {{0.5f, 0, 0.5f}, {0.5f, 1, 0.5f}, {1, 1, 0.5f}},
     1},
    // Crossed sticks: the planes cut each other's triangles' lines but the edges pass 0.1 apart.
    {"crossed edges with a gap",
     {{-1, 0, 0}, {1, 0, 0}, {0, -1, -1}},
     {{0, 0.1f, -1}, {0, 0.1f, 1}, {0.5f, 1, 0}},
     0},
};

class TriangleTriangleTest : public ::testing::TestWithParam<TriangleTriangleCase>
{
};

TEST_P(TriangleTriangleTest, Touch)
{
    const TriangleTriangleCase& c = GetParam();
    // Both argument orders are run because the routine is not symmetric, as the planes test below
    // shows. Every case in this table must give the same answer either way.
    EXPECT_EQ(IntersectTriangleTriangle(c.a, c.b), c.expected);
    EXPECT_EQ(IntersectTriangleTriangle(c.b, c.a), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Triangles, TriangleTriangleTest, ::testing::ValuesIn(kTriangleTriangleCases),
                         CaseName<TriangleTriangleCase>);

struct TriangleBoxCase
{
    const char* name;
    Vector3 c[3];
    SOBB box;
    int expected;
};

void PrintTo(const TriangleBoxCase& c, std::ostream* os)
{
    *os << c.name;
}

// Edge cases: the triangle edge lies on x + y = 1.9 in the first and on x + y = 2.5 in the second.
// The box corner at x = 1, y = 1 has x + y = 2, which is past the first line and short of the
// second. The turned box reaches sqrt(2) in x, so the plane x = 1.3 cuts it.
const TriangleBoxCase kTriangleBoxCases[] = {
    {"lying on a face", {{-0.5f, 1, -0.5f}, {-0.5f, 1, 0.5f}, {0.5f, 1, -0.5f}}, kUnit, 1},
    {"just above a face",
     {{-0.5f, 1.0001f, -0.5f}, {-0.5f, 1.0001f, 0.5f}, {0.5f, 1.0001f, -0.5f}},
     kUnit,
     0},
    {"inside", {{-0.1f, 0, 0}, {0, 0.1f, 0}, {0.1f, 0, 0}}, kUnit, 1},
    {"much larger than the box", {{-50, 0, -50}, {-50, 0, 100}, {100, 0, -50}}, kUnit, 1},
    {"beside the box", {{2, 0, 0}, {2, 1, 0}, {3, 0, 0}}, kUnit, 0},
    // Only edge x box axis separates: the edge from (2, 0.5) to (0.5, 2) passes outside the
    // box's x = 1, y = 1 edge, though every face and the triangle's plane overlap the box.
    {"past an edge of the box", {{2, 0.5f, 0}, {0.5f, 2, 0}, {2.5f, 2.5f, 0.5f}}, kUnit, 0},
    {"across an edge of the box", {{1.4f, 0.5f, 0}, {0.5f, 1.4f, 0}, {2.5f, 2.5f, 0.5f}}, kUnit, 1},
    {"turned box",
     {{1.3f, -1, 0}, {1.3f, 1, 0}, {1.3f, 0, 1}},
     SOBB{{{kR, kR, 0}, {-kR, kR, 0}, {0, 0, 1}}, {0, 0, 0}, {1, 1, 1}},
     1},
};

class TriangleBoxTest : public ::testing::TestWithParam<TriangleBoxCase>
{
};

TEST_P(TriangleBoxTest, Touch)
{
    const TriangleBoxCase& c = GetParam();
    EXPECT_EQ(IntersectTriangleOBB(&c.c[0], &c.c[1], &c.c[2], &c.box), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Triangles, TriangleBoxTest, ::testing::ValuesIn(kTriangleBoxCases),
                         CaseName<TriangleBoxCase>);
} // namespace

TEST(TriangleTrianglePlanesTest, NearlyParallelPlanesAreTestedInPlaneOnly)
{
    // b lies above a wherever the two overlap seen from above and crosses a's plane only beyond
    // a's far edge, tilted by theta. Below a squared sine of 1e-6 the planes count as one: the
    // in-plane overlap decides and b's plane is not tested. Above it b's plane separates them.
    // With b first, b's plane is tested first and always separates.
    const Vector3 a[3] = {{-5, 0, 0}, {0, 0, 1}, {5, 0, 0}};
    // The squared sine is about theta²: 0.0009² = 8.1e-7 lies below 1e-6, and 0.0011² = 1.21e-6
    // lies above it.
    for (const auto& [theta, expected] : {std::pair{0.0009f, 1}, std::pair{0.0011f, 0}})
    {
        SCOPED_TRACE(theta);
        // b's y runs from -theta at z = 0.5 to 0.5 theta at z = 2 and crosses a's plane at z =
        // 1.5, past a's farthest corner at z = 1.
        const Vector3 b[3] = {{-1, -theta, 0.5f}, {1, -theta, 0.5f}, {0, 0.5f * theta, 2}};
        EXPECT_EQ(IntersectTriangleTriangle(a, b), expected);
        EXPECT_EQ(IntersectTriangleTriangle(b, a), 0);
    }
}

TEST(ProjectionTest, BoxIntervalUsesTheAbsoluteAxisProjections)
{
    // The axes are neither unit length nor all positive: the second has length 2 and the first
    // points to -z. The interval shows that the projections are taken by absolute value and are
    // not normalised.
    const SOBB box{{{0, 0, -1}, {0, 2, 0}, {1, 0, 0}}, {1, 2, 3}, {1, 2, 3}};
    const Vector3 axis{1, 1, 0};
    float min, max;
    ProjectOBB(&box, &axis, &min, &max);
    // centre . axis = 3; radius 1 * 0 + 2 * 2 + 3 * 1 = 7.
    EXPECT_EQ(min, -4);
    EXPECT_EQ(max, 10);
}
