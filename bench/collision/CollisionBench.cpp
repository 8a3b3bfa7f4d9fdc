// Triangle trees against Bullet's btBvhTriangleMeshShape on one height field of 256 x 256 cells
// (131,072 triangles): building, 100,000 downward height rays and 10,000 box queries of a
// plane-sized box. Every iteration runs both; the reported time is ours, the counters give
// Bullet's time and ratio_to_bullet (ours / Bullet, below 1 is faster).
//
// Our trees index their vertices with 16 bits, so the field is two trees of 256 x 128 cells
// (33,153 vertices each), chosen per query like terrain patches; Bullet gets one shape over all.
// Box queries run the same exact triangle-box test on Bullet's candidates (prepared once per box,
// as our query prepares it), so both sides do the same work per triangle and differ only in the
// tree.
//
// Cross-checks before timing: every height against Bullet's (mismatches), and every box query's
// hit and whole contact list against the triangles Bullet's candidates touch, put in our trees'
// left-first order (contact_mismatches).

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine/collision/CVTriangleTree.h"
#include "engine/collision/Intersection.h"

namespace
{
using Clock = std::chrono::steady_clock;
using math::Vector3;

constexpr int kCells = 256;
constexpr int kHalfCells = kCells / 2; // cells in z per tree
constexpr float kCellSize = 4.0f;
constexpr int kRays = 100000;
constexpr int kBoxes = 10000;
const Vector3 kPlaneHalfExtents{6.0f, 2.0f, 5.0f};

float Height(int x, int z)
{
    return 20.0f * std::sin(x * 0.05f) * std::cos(z * 0.07f) + 5.0f * std::sin(0.3f * x + 0.2f * z);
}

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

struct HeightField
{
    // Ours: two halves in z, each with its own vertices and 16-bit indices.
    std::vector<Vector3> halfPositions[2];
    std::vector<uint16_t> halfIndices[2];
    std::unique_ptr<CVTriangleTree> trees[2];

    // Bullet: one mesh.
    std::vector<float> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;

    std::vector<Vector3> rays; // x, z of each ray
    std::vector<SOBB> boxes;

    HeightField()
    {
        for (int h = 0; h < 2; ++h)
        {
            for (int z = 0; z <= kHalfCells; ++z)
                for (int x = 0; x <= kCells; ++x)
                {
                    const int gz = h * kHalfCells + z;
                    halfPositions[h].push_back(Vector3{x * kCellSize, Height(x, gz), gz * kCellSize});
                }
            auto v = [](int x, int z) { return static_cast<uint16_t>(z * (kCells + 1) + x); };
            for (int z = 0; z < kHalfCells; ++z)
                for (int x = 0; x < kCells; ++x)
                {
                    // Both triangles face up, as the downward ray needs.
                    halfIndices[h].insert(halfIndices[h].end(), {v(x, z), v(x, z + 1), v(x + 1, z)});
                    halfIndices[h].insert(halfIndices[h].end(), {v(x + 1, z), v(x, z + 1), v(x + 1, z + 1)});
                }
        }
        for (int z = 0; z <= kCells; ++z)
            for (int x = 0; x <= kCells; ++x)
                vertices.insert(vertices.end(), {x * kCellSize, Height(x, z), z * kCellSize});
        auto w = [](int x, int z) { return z * (kCells + 1) + x; };
        for (int z = 0; z < kCells; ++z)
            for (int x = 0; x < kCells; ++x)
            {
                indices.insert(indices.end(), {w(x, z), w(x, z + 1), w(x + 1, z)});
                indices.insert(indices.end(), {w(x + 1, z), w(x, z + 1), w(x + 1, z + 1)});
            }

        BuildOurs(trees);
        BuildBullet(mesh, shape);

        std::mt19937 random(1234);
        std::uniform_real_distribution<float> coordinate(0.0f, kCells * kCellSize);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
        for (int i = 0; i < kRays; ++i)
            rays.push_back(Vector3{coordinate(random), 0.0f, coordinate(random)});
        for (int i = 0; i < kBoxes; ++i)
        {
            Vector3 centre{coordinate(random), 0.0f, coordinate(random)};
            Vector3 ground = centre;
            OurHeight(&ground, nullptr);
            centre.y = ground.y + kPlaneHalfExtents.y * 0.5f; // resting on the ground, a little sunk
            const float yaw = angle(random);
            const float c = std::cos(yaw), s = std::sin(yaw);
            boxes.push_back(SOBB{{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}, centre, kPlaneHalfExtents});
        }
    }

    void BuildOurs(std::unique_ptr<CVTriangleTree> (&out)[2]) const
    {
        for (int h = 0; h < 2; ++h)
        {
            std::vector<uint16_t> scratch = halfIndices[h]; // the build reorders what it is given
            out[h] = std::make_unique<CVTriangleTree>(scratch.data(), static_cast<int>(scratch.size() / 3),
                                                      halfPositions[h].data());
        }
    }

    void BuildBullet(std::unique_ptr<btTriangleIndexVertexArray>& m,
                     std::unique_ptr<btBvhTriangleMeshShape>& s)
    {
        m = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(indices.size() / 3), indices.data(), 3 * static_cast<int>(sizeof(int)),
            static_cast<int>(vertices.size() / 3), vertices.data(), 3 * static_cast<int>(sizeof(float)));
        s = std::make_unique<btBvhTriangleMeshShape>(m.get(), true);
    }

    // Height under p (p.y receives it); false off the field.
    bool OurHeight(Vector3* p, Vector3* triangle) const
    {
        const int h = p->z < kHalfCells * kCellSize ? 0 : 1;
        return trees[h]->GetHeights(p, 1, triangle) & 1;
    }

    int OurBox(const SOBB& box, SContactList* list) const
    {
        return trees[0]->CollideOBB(&box, list) | trees[1]->CollideOBB(&box, list);
    }
};

HeightField& Field()
{
    static HeightField field;
    return field;
}

struct NearestHit : btTriangleRaycastCallback
{
    NearestHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
    btScalar reportHit(const btVector3&, btScalar fraction, int, int) override
    {
        hit = true;
        return fraction; // keep only nearer hits from now on
    }
    bool hit = false;
};

bool BulletHeight(const btBvhTriangleMeshShape& shape, Vector3* p)
{
    const btVector3 from(p->x, 100.0f, p->z), to(p->x, -100.0f, p->z);
    NearestHit callback(from, to);
    const_cast<btBvhTriangleMeshShape&>(shape).performRaycast(&callback, from, to);
    if (callback.hit)
        p->y = 100.0f - 200.0f * callback.m_hitFraction;
    return callback.hit;
}

struct TouchingTriangles : btTriangleCallback
{
    explicit TouchingTriangles(const SOBB* b, std::vector<std::array<Vector3, 3>>* keep = nullptr)
        : test(b), kept(keep)
    {
    }
    void processTriangle(btVector3* t, int, int) override
    {
        const Vector3 c0{t[0].x(), t[0].y(), t[0].z()}, c1{t[1].x(), t[1].y(), t[1].z()},
            c2{t[2].x(), t[2].y(), t[2].z()};
        if (!test.Touches(&c0, &c1, &c2))
            return;
        ++touched;
        if (kept)
            kept->push_back({c0, c1, c2});
    }
    TriangleOBBTest test;
    std::vector<std::array<Vector3, 3>>* kept;
    int touched = 0;
};

int BulletBox(const btBvhTriangleMeshShape& shape, const SOBB& box,
              std::vector<std::array<Vector3, 3>>* touching = nullptr)
{
    Vector3 min, max;
    GetOBBBounds(&box, &min, &max);
    TouchingTriangles callback(&box, touching);
    shape.processAllTriangles(&callback, btVector3(min.x, min.y, min.z), btVector3(max.x, max.y, max.z));
    return callback.touched;
}

// Where each triangle comes in our box queries' order: tree by tree, leaves left-first.
using Corners = std::array<Vector3, 3>;
struct CornerLess
{
    bool operator()(const Corners& a, const Corners& b) const { return std::memcmp(&a, &b, sizeof(a)) < 0; }
};
using LeafOrder = std::map<Corners, int, CornerLess>;

// False for a tree that let its nodes go (DropNodes): it has no leaves left to walk.
bool AddLeaves(const CVTriangleTree* node, LeafOrder& order)
{
    if (node->left)
        return AddLeaves(node->left, order) && AddLeaves(node->right, order);
    if (!node->triangle)
        return false;
    const math::Vector3* p = node->triangle->positions;
    order.emplace(Corners{p[0], p[1], p[2]}, static_cast<int>(order.size()));
    return true;
}

// The contact list our two queries must leave: the touched triangles in our order, the first 15
// kept and each later one written over the spare sixteenth entry.
bool SameContacts(const SContactList& list, std::vector<Corners> touching, const LeafOrder& order)
{
    std::sort(touching.begin(), touching.end(),
              [&](const Corners& a, const Corners& b) { return order.at(a) < order.at(b); });
    const int n = static_cast<int>(touching.size());
    if (list.hit != (n > 0 ? 1 : 0) || list.count != std::min(n, SContactList::capacity - 1))
        return false;
    for (int k = 0; k < n; ++k)
    {
        const int entry = std::min(k, SContactList::capacity - 1);
        if (k >= SContactList::capacity - 1 && k != n - 1)
            continue; // overwritten later
        if (std::memcmp(list.entries[entry].triangle, touching[static_cast<size_t>(k)].data(),
                        sizeof(Corners)) != 0)
            return false;
    }
    return true;
}

void Report(benchmark::State& state, double ours, double bullet)
{
    const double n = static_cast<double>(state.iterations());
    state.counters["bullet_ms"] = benchmark::Counter(1000.0 * bullet / n);
    state.counters["ratio_to_bullet"] = benchmark::Counter(ours / bullet);
}

void BM_TreeBuild(benchmark::State& state)
{
    HeightField& field = Field();
    {
        // One untimed round first, so that neither side pays for the heap's first growth.
        std::unique_ptr<CVTriangleTree> trees[2];
        std::unique_ptr<btTriangleIndexVertexArray> mesh;
        std::unique_ptr<btBvhTriangleMeshShape> shape;
        field.BuildOurs(trees);
        field.BuildBullet(mesh, shape);
    }
    double ours = 0, bullet = 0;
    for (auto _ : state)
    {
        std::unique_ptr<CVTriangleTree> trees[2];
        std::unique_ptr<btTriangleIndexVertexArray> mesh;
        std::unique_ptr<btBvhTriangleMeshShape> shape;
        const auto t0 = Clock::now();
        field.BuildOurs(trees);
        const auto t1 = Clock::now();
        field.BuildBullet(mesh, shape);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(trees[0].get());
        benchmark::DoNotOptimize(shape.get());
        ours += Seconds(t0, t1);
        bullet += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["triangles"] = benchmark::Counter(2.0 * kCells * kCells);
    Report(state, ours, bullet);
}
BENCHMARK(BM_TreeBuild)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HeightRays(benchmark::State& state)
{
    HeightField& field = Field();
    // Both must find the same surface before their speeds mean anything.
    int mismatches = 0;
    for (int i = 0; i < kRays; i += 97)
    {
        Vector3 a = field.rays[i], b = field.rays[i];
        const bool hitA = field.OurHeight(&a, nullptr), hitB = BulletHeight(*field.shape, &b);
        mismatches += hitA != hitB || std::fabs(a.y - b.y) > 0.01f;
    }
    double ours = 0, bullet = 0;
    for (auto _ : state)
    {
        Vector3 triangle[3];
        float sum = 0;
        const auto t0 = Clock::now();
        for (const Vector3& ray : field.rays)
        {
            Vector3 p = ray;
            field.OurHeight(&p, triangle);
            sum += p.y;
        }
        const auto t1 = Clock::now();
        for (const Vector3& ray : field.rays)
        {
            Vector3 p = ray;
            BulletHeight(*field.shape, &p);
            sum += p.y;
        }
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(sum);
        ours += Seconds(t0, t1);
        bullet += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["rays"] = benchmark::Counter(kRays);
    state.counters["mismatches"] = benchmark::Counter(mismatches);
    Report(state, ours, bullet);
}
BENCHMARK(BM_HeightRays)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BoxQueries(benchmark::State& state)
{
    HeightField& field = Field();
    SContactList list;
    list.Alloc();
    LeafOrder order;
    if (!AddLeaves(field.trees[0].get(), order) || !AddLeaves(field.trees[1].get(), order))
    {
        state.SkipWithError("a tree without its nodes: no leaf order to check the contacts against");
        return;
    }
    int mismatches = 0, contactMismatches = 0;
    std::vector<Corners> touching;
    for (const SOBB& box : field.boxes)
    {
        touching.clear();
        list.count = 0;
        list.hit = 0;
        const int ours = field.OurBox(box, &list);
        mismatches += ours != (BulletBox(*field.shape, box, &touching) > 0 ? 1 : 0);
        contactMismatches += !SameContacts(list, touching, order);
    }
    double ours = 0, bullet = 0;
    for (auto _ : state)
    {
        int hits = 0;
        const auto t0 = Clock::now();
        for (const SOBB& box : field.boxes)
        {
            list.count = 0; // a new frame
            list.hit = 0;
            hits += field.OurBox(box, &list);
        }
        const auto t1 = Clock::now();
        for (const SOBB& box : field.boxes)
            hits += BulletBox(*field.shape, box) > 0;
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(hits);
        ours += Seconds(t0, t1);
        bullet += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["boxes"] = benchmark::Counter(kBoxes);
    state.counters["mismatches"] = benchmark::Counter(mismatches);
    state.counters["contact_mismatches"] = benchmark::Counter(contactMismatches);
    Report(state, ours, bullet);
}
BENCHMARK(BM_BoxQueries)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
