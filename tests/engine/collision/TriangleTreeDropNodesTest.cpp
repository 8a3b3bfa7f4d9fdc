// Trees whose nodes were let go: every query, the tree-against-tree one in both roles above all,
// answers bit for bit as the same tree with its nodes; trees whose leaf boxes could not be remade
// from their corners, and trees without a compact copy, keep their nodes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/collision/CVTriangleTree.h"
#include "foundation/CVFileInMemory.h"
#include "tests/engine/collision/CollisionFixtures.h"
#include "tools/TriangleTreeWriter.h"

using collision_test::Mesh;
using collision_test::Random;
using math::Vector3;

namespace
{

Mesh HeightField(int n)
{
    // Folds and steps so that neighbouring boxes overlap unevenly.
    return collision_test::Grid(
        n, [](float x, float z)
        { return 0.3f * x - 0.02f * x * z + 0.5f * static_cast<float>((int(x) * 5 + int(z) * 3) % 4); });
}

Mesh Soup(Random& r, int n, float size)
{
    Mesh mesh;
    for (int i = 0; i < n; ++i)
    {
        const Vector3 c{r.Range(0, size), r.Range(0, size), r.Range(0, size)};
        auto near = [&] { return Vector3{c.x + r.Range(-1, 1), c.y + r.Range(-1, 1), c.z + r.Range(-1, 1)}; };
        mesh.Add(near(), near(), near());
    }
    return mesh;
}

// The same tree twice: with its nodes and without them.
struct Pair
{
    std::unique_ptr<CVTriangleTree> nodes, bare;
};

Pair Trees(const Mesh& mesh)
{
    Pair pair{mesh.Build(), mesh.Build()};
    EXPECT_TRUE(pair.bare->DropNodes());
    EXPECT_EQ(pair.bare->left, nullptr);
    EXPECT_EQ(pair.bare->right, nullptr);
    EXPECT_EQ(pair.bare->triangle, nullptr);
    EXPECT_FALSE(pair.bare->IsEmpty());
    EXPECT_EQ(std::memcmp(&pair.bare->box->localBox, &pair.nodes->box->localBox, sizeof(SOBB)), 0);
    // No leaves are left to walk.
    std::vector<const CVTriangleTree*> leaves;
    EXPECT_FALSE(collision_test::Leaves(pair.bare.get(), leaves));
    EXPECT_TRUE(leaves.empty());
    return pair;
}

// A matrix placing the other tree relative to a point of the tree it is tested against.
math::Matrix Placement(Random& r, const Vector3& at, float spread)
{
    math::Matrix turn, tilt, scale, move, m, t;
    math::MatrixRotationY(&turn, r.Range(-3.2f, 3.2f));
    math::MatrixRotationX(&tilt, r.Next() % 3 ? r.Range(-1.6f, 1.6f) : 0.0f);
    const uint32_t kind = r.Next() % 8;
    if (kind == 0)
        math::MatrixScaling(&scale, 1.0f, 0.0f, 1.0f); // singular: finds nothing
    else if (kind == 1)
        math::MatrixScaling(&scale, r.Range(0.2f, 3.0f), r.Range(0.2f, 3.0f), r.Range(0.2f, 3.0f));
    else
        math::MatrixScaling(&scale, 1.0f, 1.0f, 1.0f);
    math::MatrixTranslation(&move, at.x + r.Range(-spread, spread), at.y + r.Range(-spread, spread),
                            at.z + r.Range(-spread, spread));
    math::MatrixMultiply(&t, &scale, &turn);
    math::MatrixMultiply(&m, &t, &tilt);
    math::MatrixMultiply(&t, &m, &move);
    return t;
}

struct Outcome
{
    int result = 0;
    int hit = 0, count = 0;
    std::vector<unsigned char> entries; // all sixteen, the spill slot included
    SOBB otherWorld{};
};

Outcome Query(CVTriangleTree& tree, CVTriangleTree& other, const math::Matrix& m)
{
    // A marker in other's world box shows whether it was written.
    std::memset(&other.box->worldBox, 0x5a, sizeof(SOBB));
    SContactList list;
    list.Alloc();
    Outcome out;
    out.result = tree.CollideTree(&other, &m, &list);
    out.hit = list.hit;
    out.count = list.count;
    const auto* bytes = reinterpret_cast<const unsigned char*>(list.entries);
    out.entries.assign(bytes, bytes + SContactList::capacity * sizeof(SContact));
    out.otherWorld = other.box->worldBox;
    // Without a list only the answer is left to compare.
    EXPECT_EQ(tree.CollideTree(&other, &m, nullptr), out.result);
    return out;
}

void ExpectSame(const Outcome& a, const Outcome& b, const char* what, int i)
{
    EXPECT_EQ(a.result, b.result) << what << " case " << i;
    EXPECT_EQ(a.hit, b.hit) << what << " case " << i;
    EXPECT_EQ(a.count, b.count) << what << " case " << i;
    EXPECT_TRUE(a.entries == b.entries) << what << " case " << i;
    EXPECT_EQ(std::memcmp(&a.otherWorld, &b.otherWorld, sizeof(SOBB)), 0) << what << " case " << i;
}

std::unique_ptr<CVTriangleTree> ReadBack(const CVTriangleTree& tree)
{
    CVFileInMemory record;
    WriteTriangleTree(record, tree);
    record.cursor = record.data;
    return std::make_unique<CVTriangleTree>(record);
}
} // namespace

TEST(TriangleTreeDropNodesTest, TreeQueriesInBothRolesAnswerAsTheNodes)
{
    Random r{7};
    Mesh one, two;
    one.Add({0, 0, 0}, {0, 0.5f, 1}, {1, 0, 0});
    two.Add({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    two.Add({1, 0, 0}, {0, 0, 1}, {1, 0.2f, 1});
    const struct
    {
        const char* name;
        Mesh mesh;
    } shapes[] = {
        {"height field", HeightField(16)}, {"soup", Soup(r, 150, 9.0f)}, {"one", one}, {"two", two}};

    int contacts = 0, spilled = 0, singular = 0;
    for (const auto& shape : shapes)
    {
        const Pair tree = Trees(shape.mesh);
        const SOBB& root = tree.nodes->box->localBox;
        const float reach = root.halfExtents.x + root.halfExtents.y + root.halfExtents.z;
        for (int i = 0; i < 300; ++i)
        {
            // Mostly small soups at a triangle of the tree (touching, inside or just apart), some
            // far away, and now and then the tree itself, which meets many triangles.
            const uint32_t kind = r.Next() % 10;
            const Mesh otherMesh =
                kind == 9 ? shape.mesh : Soup(r, 1 + static_cast<int>(r.Next() % 12), r.Range(0.2f, 3.0f));
            const Pair other = Trees(otherMesh);
            const int k = static_cast<int>(r.Next() % static_cast<uint32_t>(shape.mesh.TriangleCount()));
            const auto corner = [&](int j) { return shape.mesh.positions[shape.mesh.indices[3 * k + j]]; };
            const Vector3 c[3] = {corner(0), corner(1), corner(2)};
            const Vector3 at = kind == 8
                                   ? Vector3{root.center.x + 3 * reach, root.center.y, root.center.z}
                                   : Vector3{(c[0].x + c[1].x + c[2].x) / 3, (c[0].y + c[1].y + c[2].y) / 3,
                                             (c[0].z + c[1].z + c[2].z) / 3};
            const math::Matrix m = Placement(r, at, kind < 4 ? 0.5f : 2.0f);
            math::Matrix inverse;
            singular += math::MatrixInverse(&inverse, nullptr, &m) == nullptr;

            // This tree walking its leaves, and this tree as the other one.
            const Outcome walk = Query(*tree.nodes, *other.nodes, m);
            ExpectSame(walk, Query(*tree.bare, *other.nodes, m), shape.name, i);
            ExpectSame(walk, Query(*tree.nodes, *other.bare, m), shape.name, i);
            ExpectSame(walk, Query(*tree.bare, *other.bare, m), shape.name, i);
            const Outcome reverse = Query(*other.nodes, *tree.nodes, m);
            ExpectSame(reverse, Query(*other.nodes, *tree.bare, m), shape.name, i);
            ExpectSame(reverse, Query(*other.bare, *tree.bare, m), shape.name, i);
            contacts += walk.count + reverse.count;
            spilled +=
                (walk.count == SContactList::capacity - 1) + (reverse.count == SContactList::capacity - 1);
        }
    }
    // The cases reach contacts, full lists and singular matrices.
    EXPECT_GT(contacts, 1500);
    EXPECT_GT(spilled, 20);
    EXPECT_GT(singular, 20);
}

TEST(TriangleTreeDropNodesTest, OtherQueriesAnswerAsTheNodes)
{
    const Pair tree = Trees(HeightField(16));
    // Without its finder as well (as a terrain patch keeps it): the walk over the compact copy
    // answers where the other tree's finder does.
    tree.bare->DropFinder();
    Random r{3};
    for (int i = 0; i < 300; ++i)
    {
        const SOBB box = collision_test::Box({r.Range(-1, 17), r.Range(-2, 8), r.Range(-1, 17)},
                                             {r.Range(0.1f, 2), r.Range(0.1f, 2), r.Range(0.1f, 2)});
        SContactList a, b;
        a.Alloc();
        b.Alloc();
        EXPECT_EQ(tree.nodes->CollideOBB(&box, &a), tree.bare->CollideOBB(&box, &b)) << i;
        EXPECT_EQ(a.count, b.count) << i;
        EXPECT_EQ(std::memcmp(a.entries, b.entries, SContactList::capacity * sizeof(SContact)), 0) << i;

        Vector3 p[2] = {{r.Range(-1, 17), 0, r.Range(-1, 17)}, {r.Range(-1, 17), 0, r.Range(-1, 17)}};
        Vector3 q[2] = {p[0], p[1]};
        Vector3 ta[3] = {}, tb[3] = {};
        EXPECT_EQ(tree.nodes->GetHeights(p, 2, ta), tree.bare->GetHeights(q, 2, tb)) << i;
        EXPECT_EQ(std::memcmp(p, q, sizeof(p)), 0) << i;
        EXPECT_EQ(std::memcmp(ta, tb, sizeof(ta)), 0) << i;
    }
    // Letting go twice is harmless; a rebuild brings the nodes back.
    EXPECT_TRUE(tree.bare->DropNodes());
    Mesh mesh = HeightField(2);
    ASSERT_TRUE(tree.bare->Build(mesh.indices.data(), mesh.TriangleCount(), mesh.positions.data()));
    EXPECT_NE(tree.bare->left, nullptr);
}

TEST(TriangleTreeDropNodesTest, TreesWhoseLeafBoxesCannotBeRemadeKeepTheirNodes)
{
    const Mesh mesh = HeightField(6);
    auto built = mesh.Build();

    // A record of a built tree holds the boxes the corners give: its nodes may go.
    auto read = ReadBack(*built);
    EXPECT_TRUE(read->DropNodes());

    // A leaf box one step wider than its triangle's: the tree query would see the difference.
    std::vector<const CVTriangleTree*> leaves;
    ASSERT_TRUE(collision_test::Leaves(built.get(), leaves));
    SOBB& leafBox = const_cast<CVTriangleTree*>(leaves[5])->box->localBox;
    leafBox.halfExtents.x = std::nextafter(leafBox.halfExtents.x, 1e9f);
    auto widened = ReadBack(*built);
    EXPECT_FALSE(widened->DropNodes());
    EXPECT_NE(widened->left, nullptr);

    // A turned inner box leaves the tree without a compact copy.
    SOBB& rootBox = built->box->localBox;
    rootBox.axes[0] = Vector3{0.6f, 0, -0.8f};
    rootBox.axes[2] = Vector3{0.8f, 0, 0.6f};
    rootBox.halfExtents = Vector3{20, 20, 20};
    auto turned = ReadBack(*built);
    EXPECT_FALSE(turned->DropNodes());
    EXPECT_NE(turned->left, nullptr);

    // An empty tree has nothing to let go.
    CVTriangleTree empty(nullptr, 0, nullptr);
    EXPECT_FALSE(empty.DropNodes());
    EXPECT_TRUE(empty.IsEmpty());
}
