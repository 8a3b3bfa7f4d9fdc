#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/CVTimer.h"
#include "engine/scene/CVMeshAnimation.h"
#include "tests/engine/scene/MeshAnimationFixtures.h"

using namespace anim_test;

namespace
{
// Root R with children A and B; A has the child A1. Every key turns and moves, so a product in
// the wrong order or with the wrong parent gives a different matrix.
struct Tree
{
    Matrix kR = Turn(0.4f, 1.0f, 0.0f, 0.0f);
    Matrix kA = Turn(1.1f, 0.0f, 2.0f, 0.0f);
    Matrix kA1 = Turn(-0.7f, 0.0f, 0.0f, 3.0f);
    Matrix kB = Turn(2.0f, -1.0f, 0.5f, 0.0f);
    Matrix parent = Turn(0.25f, 10.0f, 20.0f, 30.0f);
    std::unique_ptr<CVMeshAnimation> root{With(Node({kR}), {With(Node({kA}), {Node({kA1})}), Node({kB})})};

    // R, A, A1, B in depth-first pre-order, each its key times its parent's matrix.
    std::vector<Matrix> Expected() const
    {
        const Matrix r = Mul(kR, parent);
        const Matrix a = Mul(kA, r);
        return {r, a, Mul(kA1, a), Mul(kB, r)};
    }
};

// The walks write exactly the node count; a guard entry behind the array must stay untouched.
std::vector<Matrix> Guarded(int nodes)
{
    std::vector<Matrix> out(nodes + 1);
    std::memset(out.data(), 0xAB, out.size() * sizeof(Matrix));
    return out;
}

void ExpectGuardIntact(const std::vector<Matrix>& out)
{
    std::vector<uint8_t> guard(sizeof(Matrix), 0xAB);
    EXPECT_EQ(std::memcmp(&out.back(), guard.data(), sizeof(Matrix)), 0) << "wrote past the node count";
}

void ExpectMatrices(const std::vector<Matrix>& out, const std::vector<Matrix>& expected)
{
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(out[i] == expected[i]) << "node " << i;
    ExpectGuardIntact(out);
}
} // namespace

TEST(MeshAnimationTree, EveryWalkWritesPreOrderWithTheKeyBeforeItsParent)
{
    Tree tree;
    ASSERT_EQ(tree.root->GetNodeCount(), 4);

    {
        std::vector<Matrix> out = Guarded(4);
        tree.root->ComputeMatrices(out.data(), &tree.parent);
        ExpectMatrices(out, tree.Expected());
    }
    {
        std::vector<Matrix> out = Guarded(4);
        Matrix* cursor = out.data();
        tree.root->GetMatrices(cursor, &tree.parent);
        EXPECT_EQ(cursor, out.data() + 4);
        ExpectMatrices(out, tree.Expected());
    }
    {
        std::vector<Matrix> out = Guarded(4);
        tree.root->GetFrameMatrices(out.data(), &tree.parent, 0);
        ExpectMatrices(out, tree.Expected());
    }
    {
        std::vector<Matrix> out = Guarded(4);
        Matrix* cursor = out.data();
        tree.root->UpdateMatrices(cursor, &tree.parent);
        EXPECT_EQ(cursor, out.data() + 4);
        ExpectMatrices(out, tree.Expected());
    }
}

TEST(MeshAnimationTree, ComputeAdvancesEveryNodeOnceAndGetMatricesNone)
{
    // Every node 4 keys a second over one second; the grandchild too.
    std::unique_ptr<CVMeshAnimation> root(With(
        Track(4, 4.0f, 1.0f), {With(Track(4, 4.0f, 1.0f), {Track(4, 4.0f, 1.0f)}), Track(4, 4.0f, 1.0f)}));
    const float saved = g_Timer.frameTime;
    g_Timer.frameTime = 0.25f;
    const Matrix parent = Identity();
    std::vector<Matrix> out = Guarded(4);
    root->ComputeMatrices(out.data(), &parent);
    Matrix* cursor = out.data();
    root->GetMatrices(cursor, &parent); // recomputes, advances nothing
    g_Timer.frameTime = saved;

    const CVMeshAnimation* nodes[] = {root.get(), root->children[0], root->children[0]->children[0],
                                      root->children[1]};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(nodes[i]->time, 0.25f) << "node " << i;
        EXPECT_EQ(nodes[i]->frame, 1) << "node " << i;
    }
    // Each level adds its key 1 (one unit along x) to its parent's.
    const float expectedX[] = {1.0f, 2.0f, 3.0f, 2.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i]._41, expectedX[i]) << "node " << i;
    ExpectGuardIntact(out);
}

TEST(MeshAnimationTree, FramePoseClampsEachNodeToItsOwnKeysAndChangesNoState)
{
    // Root 8 keys, child 3 keys, grandchild 1 key.
    std::unique_ptr<CVMeshAnimation> root(
        With(Track(8, 8.0f, 1.0f), {With(Track(3, 3.0f, 1.0f), {Track(1)})}));
    root->time = 0.5f;
    root->frame = 4;
    const Matrix parent = Identity();

    struct Case
    {
        int frame;
        float root, child, grandchild; // x of each node's matrix: the sum of its keys' indices
    };
    const Case cases[] = {
        {5, 5.0f, 7.0f, 7.0f}, // root key 5, child its last key 2, grandchild its only key 0
        {0, 0.0f, 0.0f, 0.0f},   {2, 2.0f, 4.0f, 4.0f},
        {100, 7.0f, 9.0f, 9.0f}, // beyond every track: each its last key
        {-3, 0.0f, 0.0f, 0.0f},  // below: each its first key
    };
    for (const Case& c : cases)
    {
        std::vector<Matrix> out = Guarded(3);
        root->GetFrameMatrices(out.data(), &parent, c.frame);
        EXPECT_EQ(out[0]._41, c.root) << "frame " << c.frame;
        EXPECT_EQ(out[1]._41, c.child) << "frame " << c.frame;
        EXPECT_EQ(out[2]._41, c.grandchild) << "frame " << c.frame;
        ExpectGuardIntact(out);
    }
    EXPECT_EQ(root->time, 0.5f);
    EXPECT_EQ(root->frame, 4);
    EXPECT_EQ(root->children[0]->frame, 0);
}

TEST(MeshAnimationTree, CountsNodesAndTheLargestKeyCount)
{
    std::unique_ptr<CVMeshAnimation> root(
        With(Track(2), {With(Track(3), {Track(1), With(Track(7), {Track(4)})}), Track(5)}));
    EXPECT_EQ(root->GetNodeCount(), 6);
    EXPECT_EQ(root->GetMaxKeyCount(), 7);
    EXPECT_EQ(root->children[1]->GetNodeCount(), 1);
    EXPECT_EQ(root->children[1]->GetMaxKeyCount(), 5);
}

TEST(MeshAnimationTree, ReleaseEmptiesTheNodeAndFreesTheSubtree)
{
    std::unique_ptr<CVMeshAnimation> root(With(Track(3, 3.0f, 1.0f), {With(Track(2), {Track(2)}), Track(1)}));
    root->time = 0.3f;
    root->Release(); // LeakSanitizer sees a subtree left behind
    EXPECT_EQ(root->keys, nullptr);
    EXPECT_EQ(root->keyCount, 0);
    EXPECT_EQ(root->children, nullptr);
    EXPECT_EQ(root->childCount, 0);
    EXPECT_EQ(root->rate, 0.0f);
    EXPECT_EQ(root->time, 0.0f);
    EXPECT_EQ(root->length, 0.0f);
    EXPECT_EQ(root->GetMaxKeyCount(), 0);
    root->Release(); // twice is harmless
}

TEST(MeshAnimationTree, DeepCopyIsIndependentOfItsOriginal)
{
    auto* mesh = With(Track(4, 4.0f, 1.0f), {With(Track(6, 6.0f, 1.0f), {Track(3, 3.0f, 1.0f)}), Track(1)});
    mesh->time = 0.5f;
    mesh->frame = 2;
    mesh->reserved[0] = 11;
    mesh->reserved[2] = 33;
    mesh->children[0]->children[0]->time = 0.4f;
    mesh->children[0]->children[0]->frame = 1;

    // Two objects take their copies of the one mesh tree.
    std::unique_ptr<CVMeshAnimation> first(new CVMeshAnimation(*mesh));
    std::unique_ptr<CVMeshAnimation> second(new CVMeshAnimation(*mesh));

    // Same shape, fields and keys, in blocks of its own.
    ASSERT_EQ(first->GetNodeCount(), 4);
    EXPECT_EQ(first->time, 0.5f);
    EXPECT_EQ(first->frame, 2);
    EXPECT_EQ(first->rate, 4.0f);
    EXPECT_EQ(first->length, 1.0f);
    EXPECT_EQ(first->reserved[0], 11u);
    EXPECT_EQ(first->reserved[1], 0u);
    EXPECT_EQ(first->reserved[2], 33u);
    EXPECT_NE(first->keys, mesh->keys);
    EXPECT_NE(first->children, mesh->children);
    EXPECT_NE(first->children[0], mesh->children[0]);
    const CVMeshAnimation* grandchild = first->children[0]->children[0];
    EXPECT_EQ(grandchild->time, 0.4f);
    EXPECT_EQ(grandchild->frame, 1);
    ASSERT_EQ(grandchild->keyCount, 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(grandchild->keys[k] == IndexKey(k));
    EXPECT_EQ(first->children[1]->keyCount, 1);

    // The mesh goes; the copies keep everything (AddressSanitizer sees a shared block).
    delete mesh;

    // Different total times give different frames.
    const Matrix parent = Identity();
    std::vector<Matrix> out(4);
    const float saved = g_Timer.frameTime;
    g_Timer.frameTime = 0.125f;
    first->ComputeMatrices(out.data(), &parent);
    g_Timer.frameTime = 0.25f;
    second->ComputeMatrices(out.data(), &parent);
    second->ComputeMatrices(out.data(), &parent);
    g_Timer.frameTime = saved;
    EXPECT_EQ(first->time, 0.625f);
    EXPECT_EQ(first->frame, 2);
    EXPECT_EQ(second->time, 0.0f);
    EXPECT_EQ(second->frame, 0);
    EXPECT_NE(first->children[0]->frame, second->children[0]->frame);
}
