/*
 * Tests for building a CVTriangleTree from indexed triangles: which triangles end up in which
 * leaf, the bounding box at each node, how a split orders triangles by centroid, the in-place
 * reordering of the caller's index triples, and the tree with no triangles. AddAround places each
 * triangle so its centroid is known. LeafOrder and Triangles read a subtree back as triangle
 * numbers in left-first leaf order. Most tests build through Mesh::Build; two construct the tree
 * over their own index array so they can inspect it afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <functional>
#include <set>

#include "engine/collision/CVTriangleTree.h"
#include "tests/engine/collision/CollisionFixtures.h"

using collision_test::Leaves;
using collision_test::Mesh;
using math::Vector3;

namespace
{
// A triangle whose centroid is c, spread by u and w (which sum to zero over the corners).
void AddAround(Mesh& mesh, Vector3 c, Vector3 u, Vector3 w)
{
    // The corners sum to 3c, so the centroid is exactly c; c=(0,0.01,0), u=(1,0,0), w=(0,0,1)
    // gives (1,0.01,0), (0,0.01,1), (-1,0.01,-1).
    mesh.Add(c + u, c + w, c - u - w);
}

// The first corner index of every leaf, left-first; identifies the input triangle (3 per triangle).
std::vector<int> LeafOrder(const CVTriangleTree& tree)
{
    std::vector<const CVTriangleTree*> leaves;
    EXPECT_TRUE(Leaves(&tree, leaves));
    std::vector<int> order;
    for (const CVTriangleTree* leaf : leaves)
        order.push_back(leaf->triangle->indices[0] / 3);
    return order;
}

// A set, for assertions about which triangles lie under a node without fixing their order.
std::set<int> Triangles(const CVTriangleTree* node)
{
    const std::vector<int> order = LeafOrder(*node);
    return {order.begin(), order.end()};
}
} // namespace

TEST(TriangleTreeBuildTest, OneTriangleIsALeafWithItsBoundingBox)
{
    Mesh mesh;
    // Vertex 0 at (9,9,9) is never referenced, so it must not widen the box.
    mesh.positions = {{9, 9, 9}, {1, 5, 2}, {4, -1, 3}, {2, 0, 8}};
    mesh.indices = {3, 1, 2};
    auto tree = mesh.Build();

    ASSERT_NE(tree->triangle, nullptr);
    EXPECT_EQ(tree->left, nullptr);
    EXPECT_EQ(tree->right, nullptr);
    // The leaf's corners follow the index order 3, 1, 2.
    EXPECT_EQ(tree->triangle->positions[0], (Vector3{2, 0, 8}));
    EXPECT_EQ(tree->triangle->positions[1], (Vector3{1, 5, 2}));
    EXPECT_EQ(tree->triangle->positions[2], (Vector3{4, -1, 3}));
    EXPECT_EQ(tree->triangle->indices[0], 3);
    EXPECT_EQ(tree->triangle->indices[1], 1);
    EXPECT_EQ(tree->triangle->indices[2], 2);
    // The corners span x 1..4, y -1..5 and z 2..8, giving centre (2.5, 2, 5) and half extents
    // (1.5, 3, 3).
    EXPECT_EQ(tree->box->localBox.center, (Vector3{2.5f, 2, 5}));
    EXPECT_EQ(tree->box->localBox.halfExtents, (Vector3{1.5f, 3, 3}));
    // On a fresh build, the world box equals the local box.
    EXPECT_EQ(tree->box->worldBox.center, tree->box->localBox.center);
}

TEST(TriangleTreeBuildTest, TwoTrianglesGoLowerCentroidLeftAndTiesKeepTheirOrder)
{
    // Flat in y, so the split runs on y; x and z spread the triangles.
    const Vector3 u{1, 0, 0}, w{0, 0, 1};
    struct Case
    {
        const char* name;
        float y0, y1;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"in order", 0.0f, 0.01f, {0, 1}},
        {"swapped", 0.01f, 0.0f, {1, 0}},
        {"tie", 0.005f, 0.005f, {0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        AddAround(mesh, {0, c.y0, 0}, u, w);
        AddAround(mesh, {0, c.y1, 0}, u, w);
        if (c.y0 == c.y1)
        {
            // Same centroids, and still a y extent to split on.
            mesh.positions[1].y += 0.01f;
            // Both second corners (c + w) get the same bump, so the centroids stay equal at y
            // 0.005 + 0.01/3.
            mesh.positions[4].y += 0.01f;
        }
        auto tree = mesh.Build();
        ASSERT_NE(tree->left, nullptr);
        EXPECT_NE(tree->left->triangle, nullptr);
        EXPECT_NE(tree->right->triangle, nullptr);
        EXPECT_EQ(tree->triangle, nullptr);
        // The lower centroid goes left; equal centroids keep their input order.
        EXPECT_EQ(LeafOrder(*tree), c.expected);
    }
}

TEST(TriangleTreeBuildTest, ThreeTrianglesSplitOneLeftTwoRight)
{
    Mesh mesh;
    // The corners span 8 in x, 1 in y and 2 in z, so the split runs on y. Every centroid has y 0,
    // so nothing swaps, and the odd count puts one triangle left and two right.
    for (int i = 0; i < 3; ++i)
        AddAround(mesh, {float(i) * 3, 0, 0}, {1, 0, 0}, {0, 0.5f, 1});
    auto tree = mesh.Build();
    ASSERT_NE(tree->left, nullptr);
    EXPECT_NE(tree->left->triangle, nullptr);
    EXPECT_EQ(tree->left->left, nullptr);
    ASSERT_NE(tree->right->left, nullptr);
    EXPECT_EQ(tree->right->triangle, nullptr);
    EXPECT_NE(tree->right->left->triangle, nullptr);
    EXPECT_NE(tree->right->right->triangle, nullptr);
    EXPECT_EQ(Triangles(tree->left), (std::set<int>{0}));
    EXPECT_EQ(Triangles(tree->right), (std::set<int>{1, 2}));
}

TEST(TriangleTreeBuildTest, FiveTrianglesGetOneBubblePassNotASort)
{
    // Centroids 5, 4, 3, 2, 1 on x, the thinnest axis; one pass gives 4, 3, 2, 1, 5.
    Mesh mesh;
    for (int i = 0; i < 5; ++i)
        AddAround(mesh, {float(5 - i), 0, 0}, {0, 10, 0}, {0, 0, 10});
    // A copy, because the constructor reorders the triples it is given in place.
    std::vector<uint16_t> indices = mesh.indices;
    CVTriangleTree tree(indices.data(), 5, mesh.positions.data());

    EXPECT_EQ(Triangles(tree.left), (std::set<int>{1, 2}));
    EXPECT_EQ(Triangles(tree.right), (std::set<int>{3, 4, 0}));
    // The caller's triples were reordered in place by the root's pass.
    const std::vector<uint16_t> passed = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 1, 2};
    EXPECT_EQ(indices, passed);
}

TEST(TriangleTreeBuildTest, SplitAxisIsTheSmallestExtentWithTiesToTheLowerAxis)
{
    // Four triangles; on the axis that should be chosen their centroids fall (one pass moves
    // triangle 0 to the end: left {1, 2}); on every other axis they rise or stay (no swaps:
    // left {0, 1}).
    struct Case
    {
        const char* name;
        Vector3 (*centroid)(int i);
        Vector3 u, w;
    };
    const Case cases[] = {
        {"flat in y",
         [](int i) {
             // u and w add nothing in y, so the y extent is the centroids' 0.75..0, against more
             // than 30 in x and z.
             return Vector3{10.0f * i, 0.75f - 0.25f * i, 10.0f * i};
         },
         {1, 0, 0},
         {0, 0, 1}},
        {"flat in x",
         [](int i) {
             return Vector3{0.75f - 0.25f * i, 10.0f * i, 10.0f * i};
         },
         {0, 1, 0},
         {0, 0, 1}},
        {"flat in z",
         [](int i) {
             return Vector3{10.0f * i, 10.0f * i, 0.75f - 0.25f * i};
         },
         {1, 0, 0},
         {0, 1, 0}},
        {"x and z tie: x",
         [](int i) {
             // Here x spans 0.75 and z spans 0..0.75, an equal extent. x wins as the lower axis,
             // and its falling centroids give the swap.
             return Vector3{0.75f - 0.25f * i, 10.0f * i, 0.25f * i};
         },
         {0, 1, 0},
         {0, 1, 0}},
        {"y and z tie: y",
         [](int i) {
             return Vector3{10.0f * i, 0.75f - 0.25f * i, 0.25f * i};
         },
         {1, 0, 0},
         {1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        for (int i = 0; i < 4; ++i)
            AddAround(mesh, c.centroid(i), c.u, c.w);
        auto tree = mesh.Build();
        // Centroids 0.75, 0.5, 0.25, 0 on the chosen axis become triangles 1, 2, 3, 0 after one
        // pass, and the first two go left.
        EXPECT_EQ(Triangles(tree->left), (std::set<int>{1, 2}));
        EXPECT_EQ(Triangles(tree->right), (std::set<int>{3, 0}));
    }
}

TEST(TriangleTreeBuildTest, EveryTriangleEndsInExactlyOneLeafWhateverTheCount)
{
    // Odd and even counts take different paths through the split's scratch arrays.
    const collision_test::Mesh grid = collision_test::Grid(6, [](float x, float z) { return 0.1f * x * z; });
    for (int n = 1; n <= grid.TriangleCount(); ++n)
    {
        SCOPED_TRACE(n);
        collision_test::Mesh mesh;
        mesh.positions = grid.positions;
        // Every test keeps all the grid's positions and only shortens the index list to its first
        // n triangles.
        mesh.indices.assign(grid.indices.begin(), grid.indices.begin() + 3 * n);
        auto tree = mesh.Build();

        std::vector<const CVTriangleTree*> leaves;
        ASSERT_TRUE(Leaves(tree.get(), leaves));
        // A multiset, so that a triangle stored in two leaves, or a duplicated triple, shows up as
        // a difference.
        std::multiset<std::vector<uint16_t>> got, want;
        for (const CVTriangleTree* leaf : leaves)
            got.insert({leaf->triangle->indices, leaf->triangle->indices + 3});
        for (int i = 0; i < n; ++i)
            want.insert({mesh.indices.begin() + 3 * i, mesh.indices.begin() + 3 * i + 3});
        EXPECT_EQ(got, want);

        // Every node's box encloses all corners below it, and inner nodes carry no triangle.
        std::function<void(const CVTriangleTree*)> check = [&](const CVTriangleTree* node)
        {
            std::vector<const CVTriangleTree*> below;
            ASSERT_TRUE(Leaves(node, below));
            Vector3 min, max;
            // Bounds in the box's local frame, which a fresh build gives the same axes as the
            // corners.
            GetOBBBounds(&node->box->localBox, &min, &max);
            // centre - half extent may round one step away from the minimum
            const float slack = 1e-5f;
            for (const CVTriangleTree* leaf : below)
            {
                for (const Vector3& p : leaf->triangle->positions)
                {
                    EXPECT_TRUE(p.x >= min.x - slack && p.y >= min.y - slack && p.z >= min.z - slack);
                    EXPECT_TRUE(p.x <= max.x + slack && p.y <= max.y + slack && p.z <= max.z + slack);
                }
            }
            // Only inner nodes have children, so the recursion stops at leaves.
            if (node->left)
            {
                EXPECT_EQ(node->triangle, nullptr);
                check(node->left);
                check(node->right);
            }
        };
        check(tree.get());
    }
}

TEST(TriangleTreeBuildTest, NoTrianglesLeaveAnEmptyNodeThatQueriesFindNothingIn)
{
    Vector3 position{0, 0, 0};
    CVTriangleTree tree(nullptr, 0, &position);
    EXPECT_TRUE(tree.IsEmpty());
    // Building with zero triangles reports failure but still leaves a zero-sized box.
    EXPECT_FALSE(tree.Build(nullptr, 0, &position));
    EXPECT_EQ(tree.box->localBox.halfExtents, (Vector3{0, 0, 0}));

    const SOBB everything = collision_test::Box({0, 0, 0}, {1000, 1000, 1000});
    SContactList list;
    list.Alloc();
    EXPECT_EQ(tree.CollideOBB(&everything, &list), 0);
    EXPECT_EQ(list.count, 0);
    Vector3 point{0, 5, 0};
    // One point that misses clears bit 0 of an otherwise all-ones mask, and its y stays 5.
    EXPECT_EQ(tree.GetHeights(&point, 1, nullptr), ~1);
    EXPECT_EQ(point.y, 5);
}

TEST(TriangleTreeBuildTest, BoundingBoxTakesEachVertexUnlessAlreadyBeyondIt)
{
    // Equal values and NaNs are taken over: a later -0 replaces +0, and a NaN resets the
    // running bounds to whatever follows it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        Vector3 corners[3];
        Vector3 min, max;
    };
    const Case cases[] = {
        {"-0 after +0",
         {{0, 0, 0}, {-0.0f, -0.0f, -0.0f}, {1, -0.0f, 1}},
         {-0.0f, -0.0f, -0.0f},
         {1, -0.0f, 1}},
        {"NaN between", {{1, 0, 0}, {nan, 0, 0}, {2, 0, 1}}, {2, 0, 0}, {2, 0, 1}},
        {"ordinary", {{1, 5, -2}, {-3, 2, 4}, {0, 7, 1}}, {-3, 2, -2}, {1, 7, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint16_t indices[3] = {0, 1, 2};
        CVOrientedBox box;
        // ComputeBoundingOBB returns the box it was given.
        EXPECT_EQ(ComputeBoundingOBB(&box, indices, 1, c.corners), &box);
        const CVOrientedBox expected(c.min, c.max);
        // A byte comparison, because == treats -0 and +0 as equal and never matches a NaN; this
        // check tells them apart.
        EXPECT_EQ(std::memcmp(&box.localBox, &expected.localBox, sizeof(SOBB)), 0);
        // The world box receives the same bounds as the local box.
        EXPECT_EQ(std::memcmp(&box.worldBox, &expected.localBox, sizeof(SOBB)), 0);
    }
}
