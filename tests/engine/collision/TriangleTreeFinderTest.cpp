// The big trees' finder against the node walk on records whose boxes do not hold their triangles:
// the finder takes a ray's hit without testing the boxes above it only where the walk's box test
// is sure to pass them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/collision/CVTriangleTree.h"
#include "engine/collision/Intersection.h"
#include "foundation/CVFileInMemory.h"
#include "tests/engine/collision/CollisionFixtures.h"
#include "tools/TriangleTreeWriter.h"

using collision_test::Mesh;
using math::Vector3;

namespace
{
// The path from node down to the leaf holding corner c, node first; empty when there is none.
bool PathTo(CVTriangleTree* node, const Vector3& c, std::vector<CVTriangleTree*>& path)
{
    path.push_back(node);
    if (!node->left)
    {
        if (node->triangle && std::memcmp(&node->triangle->positions[0], &c, sizeof(c)) == 0)
            return true;
    }
    else if (PathTo(node->left, c, path) || PathTo(node->right, c, path))
        return true;
    path.pop_back();
    return false;
}
} // namespace

TEST(TriangleTreeFinderTest, RayBelowABoxBeyondTheFarLimitAnswersAsTheNodeWalkDoes)
{
    // A big tilted triangle beside a grid big enough for the finder. Its parent's box is moved
    // down, so that its top lies more than the ray test's far limit below a ray from the root's
    // top: the walk misses the triangle there. The triangle still reaches up to that ray, and the
    // ray runs well inside its bounds.
    Mesh mesh = collision_test::FlatGrid(8);
    const Vector3 low0{-1e6f, -400000.0f, -1e6f}, low1{-1e6f, -400000.0f, 1e6f}, high{1e6f, 0.0f, -1e6f};
    mesh.Add(low0, low1, high);
    auto built = mesh.Build();
    std::vector<CVTriangleTree*> path;
    ASSERT_TRUE(PathTo(built.get(), low0, path));
    ASSERT_GE(path.size(), 3u); // a parent below the root
    SOBB& parent = path[path.size() - 2]->box->localBox;
    parent.center.y = -280000.0f; // y from -400000 to -160000
    parent.halfExtents.y = 120000.0f;
    CVFileInMemory record;
    WriteTriangleTree(record, *built);
    record.cursor = record.data;
    CVTriangleTree read(record);
    ASSERT_NE(read.left, nullptr);

    const Vector3 down{0, -1, 0};
    Vector3 whole{-500000.0f, 0.0f, -500000.0f}, parts = whole;
    Vector3 wholeTriangle[3] = {}, partsTriangle[3] = {};
    const int wholeHit = read.IntersectRay(&whole, wholeTriangle);
    int partsHit = 0;
    if (IntersectRayOBB(&parts, &down, &read.box->localBox))
        partsHit = read.left->IntersectRay(&parts, partsTriangle) || read.right->IntersectRay(&parts, partsTriangle);
    EXPECT_EQ(partsHit, 0); // the walk does miss it
    EXPECT_EQ(wholeHit, partsHit);
    EXPECT_EQ(std::memcmp(&whole, &parts, sizeof(whole)), 0);
    EXPECT_EQ(std::memcmp(wholeTriangle, partsTriangle, sizeof(wholeTriangle)), 0);
}
