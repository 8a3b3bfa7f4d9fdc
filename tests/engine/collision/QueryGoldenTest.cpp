// The queries' and tests' results, bit for bit: fixed scenes of boxes, rays and triangles whose
// every output (results, contact lists with all sixteen entries, heights, masks, hit triangles,
// ray distances) is folded into a checksum. The checksums were recorded from the plain per-node
// walk and the plain intersection tests; faster layouts and tests must reproduce them.
//
// No sine or cosine here, so the inputs are the same in every build: rotations come from
// Pythagorean triples, heights from small polynomials.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/collision/CVTriangleTree.h"
#include "engine/collision/Intersection.h"
#include "foundation/CVFileInMemory.h"
#include "tests/engine/collision/CollisionFixtures.h"
#include "tools/TriangleTreeWriter.h"

using collision_test::Mesh;
using collision_test::Random;
using math::Vector3;

namespace
{
struct Checksum
{
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* data, size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i)
        {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    template <typename T> void Add(const T& value) { Bytes(&value, sizeof(value)); }
};

// Unit (cos, sin) pairs from Pythagorean triples, all four quadrants.
void Rotation(Random& r, float* c, float* s)
{
    static const float kTriples[][2] = {{1, 0},
                                        {0.6f, 0.8f},
                                        {5 / 13.0f, 12 / 13.0f},
                                        {8 / 17.0f, 15 / 17.0f},
                                        {7 / 25.0f, 24 / 25.0f},
                                        {20 / 29.0f, 21 / 29.0f}};
    const uint32_t k = r.Next();
    *c = kTriples[k % 6][0];
    *s = kTriples[k % 6][1];
    if (k & 64)
        *c = -*c;
    if (k & 128)
        *s = -*s;
    if (k & 256)
    {
        const float t = *c;
        *c = *s;
        *s = t;
    }
}

// A box turned about y; some skewed, some with scaled or zero axes, some flat or inside out.
SOBB RandomBox(Random& r, float lo, float hi, float yLo, float yHi)
{
    float c, s, ct, st;
    Rotation(r, &c, &s);
    Rotation(r, &ct, &st);
    SOBB box{{{c, 0, -s}, {0, 1, 0}, {s, 0, c}},
             {r.Range(lo, hi), r.Range(yLo, yHi), r.Range(lo, hi)},
             {r.Range(0.05f, 4.0f), r.Range(0.05f, 2.0f), r.Range(0.05f, 4.0f)}};
    const uint32_t kind = r.Next() % 16;
    if (kind < 4)
    {
        // Skewed: the second and third axes turned about x, the second shortened.
        for (Vector3* a : {&box.axes[1], &box.axes[2]})
            *a = Vector3{a->x, a->y * ct - a->z * st, a->y * st + a->z * ct};
        box.axes[1] = Vector3{box.axes[1].x * ct, box.axes[1].y, box.axes[1].z};
    }
    else if (kind == 4)
    {
        box.axes[0] = Vector3{box.axes[0].x * 2.0f, box.axes[0].y * 2.0f, box.axes[0].z * 2.0f}; // scaled
    }
    else if (kind == 5)
    {
        box.halfExtents.y = 0.0f; // flat
    }
    else if (kind == 6)
    {
        box.halfExtents.x = -box.halfExtents.x; // inside out on one axis
    }
    else if (kind == 7)
    {
        box.axes[0] = box.axes[1] = box.axes[2] = Vector3{0, 0, 0}; // degenerate: touches everything
    }
    return box;
}

float Height(int x, int z)
{
    const float fx = static_cast<float>(x), fz = static_cast<float>(z);
    return 0.01f * (fx - 20.0f) * (fz - 17.0f) + 0.25f * static_cast<float>((x * 37 + z * 91) % 7) -
           0.1f * fx;
}

// n x n cells of two triangles each, unit cells; some cells fold over (back faces, steep walls).
Mesh Terrain(int n)
{
    Mesh mesh;
    auto p = [](int x, int z) { return Vector3{float(x), Height(x, z), float(z)}; };
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            mesh.Add(p(x, z), p(x, z + 1), p(x + 1, z));
            if ((x * 7 + z * 3) % 29 == 0)
                mesh.Add(p(x + 1, z), p(x + 1, z + 1), p(x, z + 1)); // facing down
            else
                mesh.Add(p(x + 1, z), p(x, z + 1), p(x + 1, z + 1));
        }
    return mesh;
}

int g_Tags[3];

void AddList(Checksum& sum, const SContactList& list)
{
    sum.Add(list.hit);
    sum.Add(list.count);
    for (int k = 0; k < SContactList::capacity; ++k)
    {
        // The tag as its index, not its address, which changes from run to run.
        const void* tag = list.entries[k].tag;
        sum.Add(tag ? static_cast<int>(static_cast<const int*>(tag) - g_Tags) : -1);
        sum.Bytes(list.entries[k].triangle, sizeof(list.entries[k].triangle));
    }
}

uint64_t BoxQueries(CVTriangleTree& tree, uint32_t seed, int count, float lo, float hi)
{
    Random r{seed};
    Checksum sum;
    SContactList list;
    list.Alloc();
    for (int i = 0; i < count; ++i)
    {
        const SOBB box = RandomBox(r, lo, hi, -3.0f, 3.0f);
        if (i % 5 == 0) // a new frame
        {
            list.count = 0;
            list.hit = 0;
        }
        list.first = list.count;
        list.tag = &g_Tags[i % 3];
        sum.Add(tree.CollideOBB(&box, &list));
        sum.Add(tree.IntersectOBB(&box, nullptr));
        AddList(sum, list);
    }
    return sum.h;
}

uint64_t Heights(CVTriangleTree& tree, uint32_t seed, int count, float lo, float hi)
{
    Random r{seed};
    Checksum sum;
    std::vector<Vector3> points;
    for (int i = 0; i < count; ++i)
    {
        points.clear();
        const int n = static_cast<int>(r.Next() % 40); // up to 39: more than 32 too
        for (int k = 0; k < n; ++k)
        {
            Vector3 p{r.Range(lo, hi), 99.0f, r.Range(lo, hi)};
            const uint32_t kind = r.Next() % 8;
            if (kind == 0)
                p = Vector3{std::floor(p.x), 99.0f, std::floor(p.z)}; // on a corner
            else if (kind == 1)
                p.x = std::floor(p.x); // on a cell edge
            else if (kind == 2)
                p.z = p.x - std::floor(p.x) + std::floor(p.z); // on a diagonal
            points.push_back(p);
        }
        Vector3 triangle[3] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
        sum.Add(tree.GetHeights(points.data(), n, i % 2 ? triangle : nullptr));
        sum.Bytes(points.data(), points.size() * sizeof(Vector3));
        sum.Bytes(triangle, sizeof(triangle));

        Vector3 origin{r.Range(lo, hi), r.Range(-8.0f, 8.0f), r.Range(lo, hi)};
        Vector3 hit[3] = {};
        sum.Add(tree.IntersectRay(&origin, hit));
        sum.Add(origin);
        sum.Bytes(hit, sizeof(hit));
    }
    return sum.h;
}

uint64_t Odd(CVTriangleTree& tree)
{
    // Origins and boxes with infinities and NaNs: whatever comes out must stay the same.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = 3e38f;
    Checksum sum;
    const Vector3 origins[] = {{inf, 5, 5},  {5, inf, 5},    {5, 5, inf},   {-inf, 5, 5}, {nan, 5, 5},
                               {5, nan, 5},  {5, 5, nan},    {big, 5, 5},   {5, big, 5},  {5, -big, 5},
                               {5, 5, -big}, {1e-40f, 5, 0}, {-0.0f, 5, 3}, {3, 5, -0.0f}};
    SContactList list;
    list.Alloc();
    for (const Vector3& o : origins)
    {
        Vector3 origin = o;
        Vector3 hit[3] = {};
        sum.Add(tree.IntersectRay(&origin, hit));
        sum.Add(origin);
        sum.Bytes(hit, sizeof(hit));
        Vector3 point = o;
        sum.Add(tree.GetHeights(&point, 1, hit));
        sum.Add(point);
        sum.Bytes(hit, sizeof(hit));
        for (const Vector3& e : {Vector3{1, 1, 1}, Vector3{inf, 1, 1}, Vector3{nan, 0, 0}, Vector3{0, 0, 0}})
        {
            const SOBB box{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, o, e};
            list.count = list.hit = 0;
            sum.Add(tree.CollideOBB(&box, &list));
            AddList(sum, list);
            const SOBB turned{{{0.6f, 0, -0.8f}, {0, 1, 0}, {0.8f, 0, 0.6f}}, Vector3{5, 0, 5}, e};
            list.count = list.hit = 0;
            sum.Add(tree.CollideOBB(&turned, &list));
            AddList(sum, list);
        }
    }
    return sum.h;
}

std::unique_ptr<CVTriangleTree> ReadBack(const CVTriangleTree& tree)
{
    CVFileInMemory record;
    WriteTriangleTree(record, tree);
    record.cursor = record.data;
    return std::make_unique<CVTriangleTree>(record);
}

// Turns the box of every third inner node into an oriented one that still holds its triangles.
void TurnBoxes(CVTriangleTree* node, int& counter)
{
    if (!node->left)
        return;
    if (counter++ % 3 == 0)
    {
        SOBB& b = node->box->localBox;
        const float e = b.halfExtents.x + b.halfExtents.z;
        b.axes[0] = Vector3{0.6f, 0, -0.8f};
        b.axes[2] = Vector3{0.8f, 0, 0.6f};
        b.halfExtents = Vector3{e, b.halfExtents.y, e};
    }
    TurnBoxes(node->left, counter);
    TurnBoxes(node->right, counter);
}
} // namespace

TEST(QueryGoldenTest, BoxQueriesGiveTheRecordedContacts)
{
    const Mesh mesh = Terrain(40);
    auto tree = mesh.Build();
    EXPECT_EQ(BoxQueries(*tree, 11, 800, -2.0f, 42.0f), 0x960d0347af5378eeull);
    auto read = ReadBack(*tree);
    EXPECT_EQ(BoxQueries(*read, 11, 800, -2.0f, 42.0f), 0x960d0347af5378eeull);
    int counter = 0;
    TurnBoxes(tree.get(), counter);
    auto turned = ReadBack(*tree);
    EXPECT_EQ(BoxQueries(*turned, 12, 800, -2.0f, 42.0f), 0x1b5d4fa776335207ull);

    const Mesh small = Terrain(1); // two triangles: a root with two leaves
    EXPECT_EQ(BoxQueries(*small.Build(), 13, 300, -1.0f, 2.0f), 0x85879737cc88ba4aull);
    Mesh one;
    one.Add({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    EXPECT_EQ(BoxQueries(*one.Build(), 14, 300, -1.0f, 2.0f), 0x13c1f2d472de7d5aull);
}

TEST(QueryGoldenTest, HeightsAndRaysGiveTheRecordedHits)
{
    const Mesh mesh = Terrain(40);
    auto tree = mesh.Build();
    EXPECT_EQ(Heights(*tree, 21, 1500, -2.0f, 42.0f), 0x112bb034294bcad0ull);
    auto read = ReadBack(*tree);
    EXPECT_EQ(Heights(*read, 21, 1500, -2.0f, 42.0f), 0x112bb034294bcad0ull);
    int counter = 0;
    TurnBoxes(tree.get(), counter);
    auto turned = ReadBack(*tree);
    EXPECT_EQ(Heights(*turned, 22, 1500, -2.0f, 42.0f), 0x2c5f71ea44d7e77eull);

    Mesh one;
    one.Add({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    EXPECT_EQ(Heights(*one.Build(), 23, 300, -1.0f, 2.0f), 0x0bd5d75a2c1d2bd0ull);
}

TEST(QueryGoldenTest, InfinitiesAndNaNsGiveTheRecordedResults)
{
    const Mesh mesh = Terrain(12);
    auto tree = mesh.Build();
    EXPECT_EQ(Odd(*tree), 0x45829ad7f09f27f4ull);
}

TEST(QueryGoldenTest, IntersectionTestsGiveTheRecordedResults)
{
    Random r{31};
    Checksum boxes, triangles, rays;
    for (int i = 0; i < 20000; ++i)
    {
        const SOBB a = RandomBox(r, -3.0f, 3.0f, -3.0f, 3.0f);
        const SOBB b = RandomBox(r, -3.0f, 3.0f, -3.0f, 3.0f);
        boxes.Add(SOBBIntersect(&a, &b));
        Vector3 t[3], u[3];
        for (Vector3& p : t)
            p = Vector3{r.Range(-4, 4), r.Range(-4, 4), r.Range(-4, 4)};
        for (Vector3& p : u)
            p = Vector3{r.Range(-4, 4), r.Range(-4, 4), r.Range(-4, 4)};
        if (i % 7 == 0)
            u[2] = Vector3{u[0].x + u[1].x - t[1].x, t[2].y, u[2].z}; // near-touching
        triangles.Add(IntersectTriangleOBB(&t[0], &t[1], &t[2], &a));
        triangles.Add(IntersectTriangleTriangle(t, u));
        Vector3 origin{r.Range(-4, 4), r.Range(-4, 4), r.Range(-4, 4)};
        const Vector3 down{0, -1, 0};
        Vector3 direction = i % 2 ? down : Vector3{r.Range(-1, 1), r.Range(-1, 1), r.Range(-1, 1)};
        float distance = -7.0f;
        rays.Add(IntersectRayOBB(&origin, &direction, &a));
        rays.Add(IntersectRayTriangle(&origin, &direction, &t[0], &t[1], &t[2], &distance));
        rays.Add(distance);
    }
    EXPECT_EQ(boxes.h, 0xb7c14e7d845edea2ull);
    EXPECT_EQ(triangles.h, 0xfbd4bd30ee5f6bc3ull);
    EXPECT_EQ(rays.h, 0xd83ccb8d9cb810e3ull);
}
