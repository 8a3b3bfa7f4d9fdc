#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/collision/CVTriangleTree.h"
#include "engine/collision/Intersection.h"
#include "foundation/CVFileInMemory.h"
#include "tests/engine/collision/CollisionFixtures.h"
#include "tools/TriangleTreeWriter.h"

using collision_test::Box;
using collision_test::Mesh;
using collision_test::SameTriangle;
using math::Vector3;

namespace
{
// Small flat triangles in a row along x, in the given order; a flat layer splits on y, where
// nothing swaps, so the leaves keep the input order.
Mesh Row(const std::vector<float>& xs)
{
    Mesh mesh;
    for (float x : xs)
        mesh.Add({x, 0, 0}, {x, 0, 1}, {x + 1, 0, 0});
    return mesh;
}

const Vector3* Corners(const Mesh& mesh, int triangle)
{
    return &mesh.positions[3 * triangle];
}

int kTagA, kTagB;
} // namespace

TEST(TriangleTreeBoxQueryTest, BoxInsideTheRootBoxButOffEveryTriangleFindsNothing)
{
    const Mesh mesh = Row({0, 10});
    auto tree = mesh.Build();
    SContactList list;
    list.Alloc();
    const SOBB gap = Box({5, 0, 0.5f}, {1, 1, 0.2f});
    ASSERT_EQ(SOBBIntersect(&gap, &tree->box->localBox), 1);
    EXPECT_EQ(tree->CollideOBB(&gap, &list), 0);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.hit, 0);
}

TEST(TriangleTreeBoxQueryTest, EveryTouchedTriangleIsAddedLeftFirstWithTheListsTag)
{
    const Mesh mesh = Row({4, 0, 6, 2});
    auto tree = mesh.Build();
    SContactList list;
    list.Alloc();
    list.tag = &kTagA;
    const SOBB box = Box({5, 0, 0.5f}, {3.2f, 0.5f, 0.2f}); // x 1.8 .. 8.2: all but the one at 0

    EXPECT_EQ(tree->CollideOBB(&box, &list), 1);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.hit, 1);
    const int expected[] = {0, 2, 3}; // input order 4, 6, 2 in x
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_TRUE(SameTriangle(list.entries[k].triangle, Corners(mesh, expected[k]))) << k;
        EXPECT_EQ(list.entries[k].tag, &kTagA);
    }
    EXPECT_EQ(tree->IntersectOBB(&box, nullptr), 1); // no list: result only
}

TEST(TriangleTreeBoxQueryTest, ContactsStopAtFifteenAndLaterOnesOverwriteTheSpareEntry)
{
    for (int touched : {14, 15, 16, 17})
    {
        SCOPED_TRACE(touched);
        std::vector<float> xs;
        for (int i = 0; i < touched; ++i)
            xs.push_back(2.0f * i);
        const Mesh mesh = Row(xs);
        auto tree = mesh.Build();
        std::vector<const CVTriangleTree*> leaves;
        ASSERT_TRUE(collision_test::Leaves(tree.get(), leaves));

        SContactList list;
        list.Alloc();
        const SOBB all = Box({float(touched), 0, 0.5f}, {float(touched) + 1, 1, 1});
        EXPECT_EQ(tree->CollideOBB(&all, &list), 1);
        EXPECT_EQ(list.count, std::min(touched, 15));
        EXPECT_EQ(list.hit, 1);
        for (int k = 0; k < std::min(touched, 15); ++k)
            EXPECT_TRUE(SameTriangle(list.entries[k].triangle, leaves[k]->triangle->positions)) << k;
        if (touched > 15)
        {
            EXPECT_TRUE(SameTriangle(list.entries[15].triangle, leaves.back()->triangle->positions));
        }
    }
}

TEST(SContactListTest, AllocAndFreeResetTheList)
{
    SContactList list;
    list.Alloc();
    list.tag = &kTagB;
    list.AddContact();
    list.AddContact();
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.entries[1].tag, &kTagB);
    list.Alloc();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.hit, 0);
    EXPECT_EQ(list.entries[0].tag, nullptr);
    list.Free();
    EXPECT_EQ(list.entries, nullptr);
    list.AddContact(); // a static object's list: hit flag only
    EXPECT_EQ(list.hit, 1);
}

TEST(TriangleTreeHeightTest, PointsGetTheSurfaceHeightAndMissesKeepTheirs)
{
    const Mesh mesh = collision_test::Grid(4, [](float x, float z) { return 0.5f * x + 0.25f * z; });
    auto tree = mesh.Build();
    Vector3 points[] = {{1.5f, 99, 2.25f}, {-0.5f, 7, 1}, {3.75f, 0, 0.5f}, {2, 0, 4.5f}, {4, 0, 4}};
    const int mask = tree->GetHeights(points, 5, nullptr);
    EXPECT_EQ(static_cast<unsigned>(mask), ~((1u << 1) | (1u << 3)));
    EXPECT_NEAR(points[0].y, 0.5f * 1.5f + 0.25f * 2.25f, 1e-5f);
    EXPECT_EQ(points[1].y, 7); // off the grid in x
    EXPECT_NEAR(points[2].y, 0.5f * 3.75f + 0.25f * 0.5f, 1e-5f);
    EXPECT_EQ(points[3].y, 0);          // off the grid in z
    EXPECT_NEAR(points[4].y, 3, 1e-5f); // the far corner counts
    EXPECT_EQ(tree->GetHeights(points, 0, nullptr), -1);
}

TEST(TriangleTreeHeightTest, FirstHitInLeftFirstOrderWinsAndTheLastHitFillsTheTriangle)
{
    // Two steps whose outlines share the diagonal edge from (0, 0, 1) to (1, 0, 0): the lower
    // one is the left leaf, the upper one would be nearer to a ray from above.
    Mesh mesh;
    mesh.Add({0, 1, 0}, {0, 1, 1}, {1, 1, 0});
    mesh.Add({1, 2, 0}, {0, 2, 1}, {1, 2, 1});
    auto tree = mesh.Build();
    ASSERT_TRUE(SameTriangle(tree->left->triangle->positions, Corners(mesh, 0)));

    Vector3 origin{0.5f, 5, 0.5f};
    Vector3 hit[3];
    EXPECT_EQ(tree->IntersectRay(&origin, hit), 1);
    EXPECT_EQ(origin.y, 4); // the distance along the ray
    EXPECT_TRUE(SameTriangle(hit, Corners(mesh, 0)));

    Vector3 points[] = {{0.5f, 0, 0.5f}, {0.8f, 0, 0.8f}, {0.2f, 0, 0.2f}, {5, 0, 5}};
    const int mask = tree->GetHeights(points, 4, hit);
    EXPECT_EQ(static_cast<unsigned>(mask), ~(1u << 3));
    EXPECT_EQ(points[0].y, 1);
    EXPECT_EQ(points[1].y, 2);
    EXPECT_EQ(points[2].y, 1);
    EXPECT_TRUE(SameTriangle(hit, Corners(mesh, 0))); // under point 2, the last that hit
}

TEST(TriangleTreeHeightTest, MoreThan32PointsClearBitIModulo32)
{
    auto tree = collision_test::FlatGrid(2).Build();
    std::vector<Vector3> points(40, Vector3{1, 0, 1});
    points[33] = Vector3{-1, 0, 1};
    EXPECT_EQ(static_cast<unsigned>(tree->GetHeights(points.data(), 40, nullptr)), ~(1u << 1));
}

namespace
{
using Triangle = std::array<Vector3, 3>;

// This tree's triangles that touch other's triangles moved by m, one per touching pair, by
// brute force in this tree's space. Each comes as the query reports it: moved into other's
// space by the inverse of m and back by m.
std::vector<Triangle> TouchingPairs(const Mesh& self, const Mesh& other, const math::Matrix& m)
{
    math::Matrix inverse;
    math::MatrixInverse(&inverse, nullptr, &m);
    std::vector<Triangle> out;
    for (int i = 0; i < self.TriangleCount(); ++i)
    {
        for (int j = 0; j < other.TriangleCount(); ++j)
        {
            Vector3 moved[3];
            for (int k = 0; k < 3; ++k)
                math::Vec3TransformCoord(&moved[k], &Corners(other, j)[k], &m);
            if (!IntersectTriangleTriangle(Corners(self, i), moved))
                continue;
            Triangle back;
            for (int k = 0; k < 3; ++k)
            {
                Vector3 there;
                math::Vec3TransformCoord(&there, &Corners(self, i)[k], &inverse);
                math::Vec3TransformCoord(&back[k], &there, &m);
            }
            out.push_back(back);
        }
    }
    return out;
}

bool Contains(const std::vector<Triangle>& triangles, const Vector3* t)
{
    return std::any_of(triangles.begin(), triangles.end(),
                       [&](const Triangle& u) { return SameTriangle(u.data(), t); });
}
} // namespace

TEST(TriangleTreeTreeQueryTest, ContactsAreThisTreesTrianglesTouchedByTheMovedOtherTree)
{
    const Mesh ground = collision_test::FlatGrid(4);
    auto groundTree = ground.Build();
    // A vertical blade in the other tree's own x-y plane, crossing y = 0.
    Mesh blade;
    blade.Add({0, -1, 0}, {0, 1, 0}, {1, 0, 0});
    blade.Add({1, -1, 0}, {0, 1, 0}, {1, 1, 0});
    auto bladeTree = blade.Build();

    math::Matrix turn, move, m;
    math::MatrixRotationY(&turn, 3.14159265f / 2);
    math::MatrixTranslation(&move, 2.5f, 0, 2.6f);
    math::MatrixMultiply(&m, &turn, &move); // the blade stands at x = 2.5 and cuts y = 0 for z 1.6 .. 2.6

    const std::vector<Triangle> expected = TouchingPairs(ground, blade, m);
    ASSERT_GT(expected.size(), 1u);
    ASSERT_LE(expected.size(), 15u);
    // The turn is not exact in floats, so the round trip shows in some corner.
    const auto unchanged = [&](const Triangle& t)
    {
        for (int i = 0; i < ground.TriangleCount(); ++i)
            if (SameTriangle(Corners(ground, i), t.data()))
                return true;
        return false;
    };
    ASSERT_FALSE(std::all_of(expected.begin(), expected.end(), unchanged));

    SContactList list;
    list.Alloc();
    list.tag = &kTagA;
    EXPECT_EQ(groundTree->CollideTree(bladeTree.get(), &m, &list), 1);
    ASSERT_EQ(list.count, static_cast<int>(expected.size()));
    for (int k = 0; k < list.count; ++k)
    {
        EXPECT_TRUE(Contains(expected, list.entries[k].triangle)) << k;
        EXPECT_EQ(list.entries[k].tag, &kTagA);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(list.entries[k].triangle[c].y, 0.0f, 1e-5f); // still the ground's
    }
    // The other tree's root world box holds its moved box.
    EXPECT_NEAR(bladeTree->box->worldBox.center.x, 2.5f, 1e-5f);

    math::Matrix high;
    math::MatrixTranslation(&high, 2.5f, 3, 2.5f);
    SContactList none;
    none.Alloc();
    EXPECT_EQ(groundTree->CollideTree(bladeTree.get(), &high, &none), 0);
    EXPECT_EQ(none.count, 0);
}

TEST(TriangleTreeTreeQueryTest, SingularMatrixFindsNothing)
{
    auto groundTree = collision_test::FlatGrid(4).Build();
    Mesh blade;
    blade.Add({0, -1, 0}, {0, 1, 0}, {1, 0, 0});
    auto bladeTree = blade.Build();

    // First a good query leaves its inverse behind; then a matrix flattening y has none.
    math::Matrix good, flat;
    math::MatrixTranslation(&good, 2.5f, 0, 2.5f);
    ASSERT_EQ(groundTree->CollideTree(bladeTree.get(), &good, nullptr), 1);
    math::MatrixScaling(&flat, 1, 0, 1);
    flat._41 = 2.5f;
    flat._43 = 2.5f;
    SContactList list;
    list.Alloc();
    EXPECT_EQ(groundTree->CollideTree(bladeTree.get(), &flat, &list), 0);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.hit, 0);
}

namespace
{
bool SameContacts(const SContactList& a, const SContactList& b)
{
    if (a.hit != b.hit || a.count != b.count)
        return false;
    const int used = a.count < SContactList::capacity - 1 ? a.count : SContactList::capacity;
    for (int k = 0; k < used; ++k)
    {
        if (a.entries[k].tag != b.entries[k].tag ||
            std::memcmp(a.entries[k].triangle, b.entries[k].triangle, sizeof(a.entries[k].triangle)) != 0)
            return false;
    }
    return true;
}

void InnerBoxes(const CVTriangleTree* node, std::vector<SOBB>& out)
{
    if (!node->left)
        return;
    out.push_back(node->box->localBox);
    InnerBoxes(node->left, out);
    InnerBoxes(node->right, out);
}

float Step(float value, int ulps)
{
    for (; ulps > 0; --ulps)
        value = std::nextafter(value, 1e38f);
    for (; ulps < 0; ++ulps)
        value = std::nextafter(value, -1e38f);
    return value;
}

// The root's answer and contacts for query against its subtrees', which walk the nodes with the
// full tests.
testing::AssertionResult AnswersAsItsSubtrees(CVTriangleTree* root, const SOBB& query)
{
    SContactList whole, parts;
    whole.Alloc();
    parts.Alloc();
    whole.tag = parts.tag = &kTagB; // entries take the list's tag
    const int hitWhole = root->CollideOBB(&query, &whole);
    int hitParts = 0;
    if (SOBBIntersect(&query, &root->box->localBox))
    {
        hitParts = root->left->CollideOBB(&query, &parts);
        hitParts |= root->right->CollideOBB(&query, &parts);
    }
    if (hitWhole != hitParts || !SameContacts(whole, parts))
        return testing::AssertionFailure() << "root: hit " << hitWhole << ", " << whole.count << " contacts; subtrees: hit "
                                           << hitParts << ", " << parts.count << " contacts";
    return testing::AssertionSuccess();
}

// The root's answer to a downward ray from start against its subtrees'.
testing::AssertionResult RayAnswersAsItsSubtrees(CVTriangleTree* root, const Vector3& start)
{
    Vector3 originWhole = start, originParts = start;
    Vector3 triangleWhole[3] = {}, triangleParts[3] = {};
    const Vector3 down{0, -1, 0};
    const int rayWhole = root->IntersectRay(&originWhole, triangleWhole);
    int rayParts = 0;
    if (IntersectRayOBB(&originParts, &down, &root->box->localBox))
        rayParts = root->left->IntersectRay(&originParts, triangleParts) ||
                   root->right->IntersectRay(&originParts, triangleParts);
    if (rayWhole != rayParts || std::memcmp(&originWhole, &originParts, sizeof(Vector3)) != 0 ||
        std::memcmp(triangleWhole, triangleParts, sizeof(triangleWhole)) != 0)
        return testing::AssertionFailure() << "root: hit " << rayWhole << " at " << originWhole.y << "; subtrees: hit "
                                           << rayParts << " at " << originParts.y;
    return testing::AssertionSuccess();
}

// A box turned by yaw about y, then tilted by pitch about its own x axis; stretch shortens the
// first axis a little, as rounded rotations do.
SOBB Turned(float yaw, float pitch, float stretch, Vector3 halfExtents)
{
    const float c = std::cos(yaw), s = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    return SOBB{{{c * stretch, 0, -s * stretch}, {s * sp, cp, c * sp}, {s * cp, -sp, c * cp}}, {}, halfExtents};
}

// The query's reach on world axis j, as the box test sums it.
float Reach(const SOBB& query, int j)
{
    float reach = 0;
    for (int i = 0; i < 3; ++i)
        reach += (&query.halfExtents.x)[i] * std::fabs((&query.axes[i].x)[j]);
    return reach;
}
} // namespace

TEST(TriangleTreeQueryTest, RootAnswersAsItsTwoSubtreesDo)
{
    // The root answers box and ray queries from its own copy of the nodes; its subtrees walk
    // the nodes. Both must give the same results, contacts and contact order, on a built tree
    // and on one read back from its record.
    const Mesh mesh = collision_test::Grid(
        12, [](float x, float z) { return 2.0f * std::sin(0.7f * x) * std::cos(0.5f * z) + 0.3f * x; });
    auto built = mesh.Build();
    CVFileInMemory record;
    WriteTriangleTree(record, *built);
    record.cursor = record.data;
    CVTriangleTree read(record);

    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-1.0f, 13.0f), size(0.05f, 2.5f), angle(0.0f, 6.28f);
    for (CVTriangleTree* root : {built.get(), &read})
    {
        ASSERT_NE(root->left, nullptr);
        for (int i = 0; i < 300; ++i)
        {
            SCOPED_TRACE(i);
            SOBB box = Turned(angle(random), 0.0f, 1.0f, {0, 0, 0});
            box.center = Vector3{coordinate(random), 0.3f * coordinate(random) - 1.0f, coordinate(random)};
            box.halfExtents = Vector3{size(random), size(random), size(random)};
            EXPECT_TRUE(AnswersAsItsSubtrees(root, box));
            EXPECT_TRUE(RayAnswersAsItsSubtrees(root, Vector3{coordinate(random), 10.0f, coordinate(random)}));
        }
    }
}

TEST(TriangleTreeQueryTest, BoxesAtTheEdgeOfANodeBoxAnswerAsTheNodeWalkDoes)
{
    // The root's copy rejects children far off the query on a world axis before the full test;
    // near the edge the full test must still decide. Query boxes are put against each face of
    // each inner box (level with its centre or at its corner), a few float steps either side of
    // touching, on terrain near the origin and far from it, turned, and with axes a little off
    // unit length; the answers, contacts and their order must be those of the subtrees, which
    // walk the nodes with the full test. The small terrain is walked; the bigger one is big
    // enough for the root to find its triangles from their own bounds.
    for (const int cells : {5, 8})
        for (const float offset : {0.0f, 3000.0f})
        {
            const Mesh mesh = collision_test::Grid(
                cells, [](float x, float z) { return std::sin(0.9f * x) * std::cos(0.6f * z) + 0.2f * z; });
            Mesh moved = mesh;
            for (Vector3& p : moved.positions)
                p = Vector3{p.x + offset, p.y - 0.1f * offset, p.z - 2.0f * offset};
            auto root = moved.Build();
            ASSERT_NE(root->left, nullptr);
            std::vector<SOBB> boxes;
            InnerBoxes(root.get(), boxes);
            for (const float yaw : {0.0f, 0.3f, 4.5f})
                for (const float stretch : {1.0f, 0.9995f})
                {
                    SOBB query = Turned(yaw, 0.0f, stretch, {0.7f, 0.4f, 1.1f});
                    for (const SOBB& node : boxes)
                        for (int j = 0; j < 3; ++j)
                            for (const float side : {-1.0f, 1.0f})
                                for (int ulps = -2; ulps <= 2; ++ulps)
                                    for (const float corner : {0.0f, side})
                                    {
                                        // Level with the box's centre on the other axes, or at its corner.
                                        query.center = node.center;
                                        float* at = &query.center.x;
                                        for (int k = 0; k < 3; ++k)
                                            at[k] += corner * (&node.halfExtents.x)[k];
                                        at[j] = Step((&node.center.x)[j] + side * ((&node.halfExtents.x)[j] + Reach(query, j)), ulps);
                                        ASSERT_TRUE(AnswersAsItsSubtrees(root.get(), query))
                                            << cells << " " << offset << " " << yaw << " " << j << " " << side << " "
                                            << ulps << " " << corner;
                                    }
                }
        }
}

TEST(TriangleTreeQueryTest, BoxesAtATrianglesCornerAnswerAsTheNodeWalkDoes)
{
    // The root finds the triangles a query may touch from the triangles' own bounds, and takes
    // the boxes above a touched one as passed where one of its corners lies deep in the query.
    // Both decide at their limit when a query's face or its outermost point is a few float steps
    // either side of a triangle's corner, on a turned and a tilted query, and when a downward ray
    // passes a few steps beside a corner; every answer must be the node walk's.
    for (const float offset : {0.0f, 3000.0f})
    {
        const Mesh mesh = collision_test::Grid(
            9, [](float x, float z) { return std::sin(0.9f * x) * std::cos(0.6f * z) + 0.2f * z; });
        Mesh moved = mesh;
        for (Vector3& p : moved.positions)
            p = Vector3{0.37f * p.x - 2.0f * offset, p.y + 0.1f * offset, 0.41f * p.z + offset}; // boxes that round
        auto root = moved.Build();
        const float top = root->box->localBox.center.y + root->box->localBox.halfExtents.y;
        for (const Vector3& p : moved.positions)
            for (int dx = -2; dx <= 2; ++dx)
                for (int dz = -2; dz <= 2; ++dz)
                    for (const float above : {top, p.y + 0.5f, p.y - 0.5f})
                        ASSERT_TRUE(RayAnswersAsItsSubtrees(root.get(), Vector3{Step(p.x, dx), above, Step(p.z, dz)}))
                            << offset << " " << p.x << " " << p.z << " " << dx << " " << dz << " " << above;
        for (const float pitch : {0.0f, 0.4f})
            for (const float stretch : {1.0f, 0.9995f})
            {
                SOBB query = Turned(2.2f, pitch, stretch, {0.9f, 0.3f, 0.6f});
                for (size_t t = 0; t < moved.positions.size(); t += 5) // a corner of every other triangle or so
                {
                    const Vector3 p = moved.positions[t];
                    for (int k = 0; k < 3; ++k)
                        for (const float side : {-1.0f, 1.0f})
                            for (int ulps = -1; ulps <= 1; ++ulps)
                            {
                                // The query's face k against the corner.
                                const Vector3& axis = query.axes[k];
                                const float e = side * (&query.halfExtents.x)[k];
                                query.center = Vector3{Step(p.x + e * axis.x, ulps), Step(p.y + e * axis.y, ulps),
                                                       Step(p.z + e * axis.z, ulps)};
                                ASSERT_TRUE(AnswersAsItsSubtrees(root.get(), query))
                                    << offset << " " << pitch << " " << stretch << " " << t << " face " << k << " "
                                    << side << " " << ulps;
                                // The query's outermost point on world axis k against the corner.
                                query.center = p;
                                (&query.center.x)[k] = Step((&p.x)[k] + side * Reach(query, k), ulps);
                                ASSERT_TRUE(AnswersAsItsSubtrees(root.get(), query))
                                    << offset << " " << pitch << " " << stretch << " " << t << " reach " << k << " "
                                    << side << " " << ulps;
                            }
                }
            }
    }
}

TEST(TriangleTreeQueryTest, ARecordWhoseBoxesMissTheirTrianglesAnswersAsTheNodeWalkDoes)
{
    // A record may hold inner boxes that do not contain what lies below them. The walk then
    // misses triangles outside such a box; the root, which finds triangles from their own bounds,
    // must miss the same ones and keep their order, for boxes and for downward rays.
    const Mesh mesh = collision_test::Grid(
        12, [](float x, float z) { return 2.0f * std::sin(0.7f * x) * std::cos(0.5f * z) + 0.3f * x; });
    auto built = mesh.Build();
    int counter = 0;
    std::vector<CVTriangleTree*> inner;
    std::vector<CVTriangleTree*> open{built.get()};
    while (!open.empty())
    {
        CVTriangleTree* node = open.back();
        open.pop_back();
        if (!node->left)
            continue;
        if (counter++ % 3 == 1)
        {
            SOBB& b = node->box->localBox; // shrunk and moved, its axes kept
            b.center.x += 0.2f * b.halfExtents.x;
            b.halfExtents = Vector3{0.6f * b.halfExtents.x, 0.8f * b.halfExtents.y, 0.5f * b.halfExtents.z};
        }
        open.push_back(node->left);
        open.push_back(node->right);
    }
    CVFileInMemory record;
    WriteTriangleTree(record, *built);
    record.cursor = record.data;
    CVTriangleTree read(record);
    ASSERT_NE(read.left, nullptr);

    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-1.0f, 13.0f), size(0.05f, 3.0f), angle(0.0f, 6.28f);
    int touched = 0;
    for (int i = 0; i < 600; ++i)
    {
        SOBB query = Turned(angle(random), i % 2 ? angle(random) : 0.0f, 1.0f, {size(random), size(random), size(random)});
        query.center = Vector3{coordinate(random), 0.6f * coordinate(random) - 2.0f, coordinate(random)};
        ASSERT_TRUE(AnswersAsItsSubtrees(&read, query)) << i;
        ASSERT_TRUE(RayAnswersAsItsSubtrees(&read, Vector3{coordinate(random), 0.6f * coordinate(random), coordinate(random)}))
            << i;
        SContactList list;
        list.Alloc();
        touched += read.CollideOBB(&query, &list);
    }
    EXPECT_GT(touched, 100); // the queries did reach the terrain
}

TEST(TriangleTreeQueryTest, RaysBesideThinTrianglesAnswerAsTheNodeWalkDoes)
{
    // On a long thin triangle the ray test's rounding is large against the triangle's width, so
    // it may meet a ray that passes just outside the triangle's bounds. The root finds a ray's
    // triangles from their bounds, widened by what that rounding allows; its answers must be the
    // node walk's. The slivers are turned a little off the x axis and rays pass close to the
    // corner at each end, where the bounds are tight.
    Mesh mesh;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> start(-3.0f, 3.0f), turn(0.0005f, 0.003f);
    const float width = 3e-6f, length = 50.0f;
    for (int k = 0; k < 96; ++k)
    {
        const float x = start(random), z = 0.37f * float(k), a = turn(random);
        const float c = std::cos(a), s = std::sin(a);
        // Upward-facing: c0, c0 + width across, c0 + length along.
        mesh.Add({x, 0.01f * float(k), z}, {x - width * s, 0.01f * float(k), z + width * c},
                 {x + length * c, 0.02f * float(k), z + length * s});
    }
    auto root = mesh.Build();
    ASSERT_NE(root->left, nullptr);
    std::uniform_real_distribution<float> near(-4e-6f, 4e-6f);
    for (size_t t = 0; t < mesh.positions.size(); t += 3)
        for (const size_t corner : {t, t + 2})
        {
            const Vector3 p = mesh.positions[corner];
            for (int i = 0; i < 60; ++i)
                ASSERT_TRUE(RayAnswersAsItsSubtrees(root.get(), Vector3{p.x + 40.0f * near(random), 10.0f, p.z + near(random)}))
                    << t << " " << corner << " " << i;
        }
}

TEST(TriangleTreeQueryTest, BuildingAgainReplacesWhatTheQueriesSee)
{
    const Mesh first = Row({0, 2, 4});
    const Mesh second = Row({10, 12});
    auto tree = first.Build();
    std::vector<uint16_t> indices = second.indices;
    ASSERT_TRUE(tree->Build(indices.data(), second.TriangleCount(), second.positions.data()));

    const SOBB oldPlace = Box({2.5f, 0, 0.5f}, {0.2f, 1, 0.2f});
    const SOBB newPlace = Box({12.5f, 0, 0.5f}, {0.2f, 1, 0.2f});
    SContactList list;
    list.Alloc();
    EXPECT_EQ(tree->CollideOBB(&oldPlace, &list), 0);
    EXPECT_EQ(tree->CollideOBB(&newPlace, &list), 1);
    ASSERT_EQ(list.count, 1);
    EXPECT_TRUE(SameTriangle(list.entries[0].triangle, Corners(second, 1)));
    Vector3 point{12.5f, 0, 0.25f};
    EXPECT_EQ(tree->GetHeights(&point, 1, nullptr), -1);
    Vector3 gone{2.5f, 7, 0.25f};
    EXPECT_EQ(tree->GetHeights(&gone, 1, nullptr), ~1);
    EXPECT_EQ(gone.y, 7);
}
