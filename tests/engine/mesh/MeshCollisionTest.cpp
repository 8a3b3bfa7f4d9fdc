// Box collision against the node trees: node space through each node's matrix, the first node that
// hits ends the search, and its contacts come back in world space. Box collection in pre-order.

#include "tests/engine/mesh/MeshTestSupport.h"

using namespace mesh_test;

namespace
{
class MeshCollision : public MeshTest
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        ASSERT_EQ(Load(mesh, ThreeNodeFile()), 1); // triangles near x = 0 (R), 10 (A), 20 (B)
        hits.Alloc();
    }
    void TearDown() override
    {
        mesh.Release();
        MeshTest::TearDown();
    }

    static SOBB BoxAt(math::Vector3 center, float half)
    {
        SOBB box{};
        box.axes[0] = {1, 0, 0};
        box.axes[1] = {0, 1, 0};
        box.axes[2] = {0, 0, 1};
        box.center = center;
        box.halfExtents = {half, half, half};
        return box;
    }

    CVMesh mesh;
    SContactList hits;
};
} // namespace

TEST_F(MeshCollision, OnlyTheSecondChildHitsAndItsContactsMoveToWorldSpace)
{
    // Every node is moved up by 100; B's triangle then lies at (20..21, 100..101, 0).
    const math::Matrix matrices[3] = {Translation(0, 100, 0), Translation(0, 100, 0), Translation(0, 100, 0)};
    const SOBB box = BoxAt({20.2f, 100.2f, 0}, 0.1f);
    hits.first = 0;
    EXPECT_EQ(mesh.Collide(&box, matrices, &hits), 1);
    ASSERT_EQ(hits.count, 1);
    EXPECT_EQ(hits.entries[0].triangle[0], math::Vector3(20, 100, 0));
    EXPECT_EQ(hits.entries[0].triangle[1], math::Vector3(21, 100, 0));
    EXPECT_EQ(hits.entries[0].triangle[2], math::Vector3(20, 101, 0));

    // The same box in node space misses when the matrices do not move the nodes there.
    const math::Matrix still[3] = {Identity(), Identity(), Identity()};
    SContactList none;
    none.Alloc();
    EXPECT_EQ(mesh.Collide(&box, still, &none), 0);
    EXPECT_EQ(none.count, 0);
}

TEST_F(MeshCollision, EarlierContactsOfTheQueryListStayAsTheyAre)
{
    // A contact of an earlier query sits before `first`; only the new ones are moved.
    hits.entries[0].triangle[0] = {1, 2, 3};
    hits.AddContact();
    hits.first = hits.count;
    const math::Matrix matrices[3] = {Translation(0, 0, 5), Translation(0, 0, 5), Translation(0, 0, 5)};
    const SOBB box = BoxAt({10.2f, 0.2f, 5}, 0.1f);
    EXPECT_EQ(mesh.Collide(&box, matrices, &hits), 1);
    ASSERT_EQ(hits.count, 2);
    EXPECT_EQ(hits.entries[0].triangle[0], math::Vector3(1, 2, 3));
    EXPECT_EQ(hits.entries[1].triangle[0], math::Vector3(10, 0, 5));
}

TEST_F(MeshCollision, AHitAtTheRootEndsTheSearchAndNodesWithoutTreeArePassedOver)
{
    // The box touches R's and A's triangles (A moved onto R): only R's contact is reported.
    const math::Matrix matrices[3] = {Identity(), Translation(-10, 0, 0), Identity()};
    const SOBB box = BoxAt({0.2f, 0.2f, 0}, 0.1f);
    EXPECT_EQ(mesh.Collide(&box, matrices, &hits), 1);
    EXPECT_EQ(hits.count, 1);

    // Without R's tree the search goes on to A.
    delete mesh.tree;
    mesh.tree = nullptr;
    SContactList second;
    second.Alloc();
    EXPECT_EQ(mesh.Collide(&box, matrices, &second), 1);
    ASSERT_EQ(second.count, 1);
    EXPECT_EQ(second.entries[0].triangle[1], math::Vector3(1, 0, 0));

    // No list: the answer alone; a singular node matrix finds nothing in that node.
    EXPECT_EQ(mesh.Collide(&box, matrices, nullptr), 1);
    math::Matrix flat = Identity();
    flat._11 = 0;
    const math::Matrix singular[3] = {Identity(), flat, Identity()};
    EXPECT_EQ(mesh.Collide(&box, singular, nullptr), 0);
}

TEST_F(MeshCollision, CollectOBBsMovesEachNodesBoxByItsMatrixInPreOrder)
{
    delete mesh.children[0]->tree; // A adds no box but takes its matrix
    mesh.children[0]->tree = nullptr;
    const math::Matrix matrices[3] = {Translation(1, 0, 0), Translation(2, 0, 0), Translation(3, 0, 0)};
    const math::Matrix* cursor = matrices;
    std::vector<SOBB> boxes;
    mesh.CollectOBBs(cursor, boxes);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].center, math::Vector3(1.5f, 0.5f, 0));
    EXPECT_EQ(boxes[1].center, math::Vector3(23.5f, 0.5f, 0));
    EXPECT_EQ(cursor, matrices + 2);
}
