// Triangle trees: the builder (smallest-extent split after one bubble pass by centroid), the
// stream reader, and the box, tree-against-tree and downward-ray queries.
#include "engine/collision/CVTriangleTree.h"

#include <algorithm> // Required for: std::max
#include <cmath>     // Required for: std::fabs
#include <cstdint>   // Required for: INT32_MAX
#include <cstring>   // Required for: memcmp
#include <limits>    // Required for: std::numeric_limits
#include <memory>    // Required for: std::unique_ptr
#include <new>       // Required for: std::nothrow

#include "engine/collision/Intersection.h"
#include "engine/collision/TriangleTreeAlignedTests.h"
#include "engine/collision/TriangleTreeCompact.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVLog.h"

#if PELORA_BOX_PAIRS
#include <immintrin.h> // Required for: the box test on both children at once
#endif

using namespace triangle_tree;

namespace
{
constexpr uint8_t kStreamVersion = 3;

// Smallest node record: reserved int32, box, has-triangle, has-left and has-right bytes.
constexpr uint32_t kNodeRecordBytes = 4 + sizeof(SOBB) + 3;
constexpr uint32_t kTriangleRecordBytes = 3 * sizeof(math::Vector3) + 3 * sizeof(uint16_t);

// A built tree is about log2(n) deep; records nested deeper than this are refused so that the
// recursive reader, queries and destructor stay within the stack.
constexpr int kMaxDepth = 1024;

uint32_t RemainingBytes(const CVFileInMemory& file)
{
    if (!file.data || !file.cursor)
        return 0;
    return file.size - static_cast<uint32_t>(file.cursor - file.data);
}

float Coordinate(const math::Vector3& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

float Centroid(const uint16_t* triple, int axis, const math::Vector3* positions)
{
    return (Coordinate(positions[triple[0]], axis) + Coordinate(positions[triple[1]], axis) +
            Coordinate(positions[triple[2]], axis)) *
           0.33333334f;
}

void SwapTriples(uint16_t* a, uint16_t* b)
{
    for (int k = 0; k < 3; ++k)
    {
        const uint16_t t = a[k];
        a[k] = b[k];
        b[k] = t;
    }
}

// The axis of the smallest half extent; ties go to the lower axis.
int SplitAxis(const math::Vector3& e)
{
    if (e.y >= e.x)
        return e.z < e.x ? 2 : 0;
    return e.z >= e.y ? 1 : 2;
}

void CopyTriangle(math::Vector3* out, const STreeTriangle* t)
{
    out[0] = t->positions[0];
    out[1] = t->positions[1];
    out[2] = t->positions[2];
}

// Writes the triangle into the entry at index count and commits it.
void Report(SContactList* list, const STreeTriangle* t)
{
    if (!list)
        return;
    if (list->entries)
        CopyTriangle(list->entries[list->count].triangle, t);
    list->AddContact();
}
} // namespace

// Scratch of one tree-against-tree query.
struct CVTriangleTree::TreeQuery
{
    CVTriangleTree* other;      // the tree whose triangles this tree's leaves are tested against
    const math::Matrix* matrix; // other's space into this tree's
    SOBB otherBox;              // other's root box in this tree's space
    math::Matrix inverse;       // this tree's space into other's
    SOBB leafBox;               // the current leaf's box in other's space
    math::Vector3 leaf[3];      // the current leaf's triangle in other's space
    SContactList* list;
};

namespace
{
bool HasUnitAxes(const SOBB& box)
{
    return std::memcmp(box.axes, kUnitAxes, sizeof(kUnitAxes)) == 0; // +0 only, bit for bit
}

// Node counts when every node is an inner node with both children or a leaf with its triangle
// and no children, and the boxes of the inner nodes have the unit axes; false otherwise.
bool CountCompact(const CVTriangleTree* node, int depth, size_t* inner, size_t* leaves)
{
    if (depth > kCompactDepth)
        return false;
    if (node->left && node->right)
    {
        ++*inner;
        return HasUnitAxes(node->box->localBox) && CountCompact(node->left, depth + 1, inner, leaves) &&
               CountCompact(node->right, depth + 1, inner, leaves);
    }
    ++*leaves;
    return !node->left && !node->right && node->triangle;
}
} // namespace

CVTriangleTree::Compact::~Compact() = default;

#if defined(__SSE2__)

// ---------------------------------------------------------------------------------------------
// Finder
//
// In a big tree the walk spends most of its time in boxes the query touches while it touches no
// triangle below them: the split by the smallest extent makes long thin boxes, down to the pairs.
// The finder comes from the other end, through a tree of its own over the triangles' bounds,
// sorted along a space-filling curve, four to a node, with copies of the leaves in that order.
//
// Box queries: a triangle the query touches passes the triangle test's first stage, so its bounds
// reach into the query's slab on each of the query's axes; the finder enters only such nodes
// (with a margin for the rounding of both) and tests the triangles it reaches as the walk does. A
// touched triangle counts when every box above it passes the box test too. Where one of its
// corners lies deep enough in the query, or its lowest tested box (its pair's, or for a single
// leaf its parent's) passes with room to spare on every axis, they all do (MakeAcceptMargins);
// otherwise they are tested on the way down from the root.
//
// Downward rays: the ray test may meet a triangle only where the ray passes within its bounds,
// widened by what the test's rounding allows (RayAllowance). The hits are taken in the walk's
// order, and the first below boxes the ray passes wins; those boxes pass without a test where the
// ray runs well inside the triangle's bounds.
//
// Both report in the walk's left-first order, which is the leaves' order in the line array. Trees
// with few leaves, or with coordinates the margins do not hold for, and queries that reach too
// many triangles, are answered by the walk.

namespace
{
constexpr size_t kFinderMinimum = 64;  // below this many leaves the walk is as quick
constexpr int kFinderCandidates = 512; // more triangles in reach: the walk answers
constexpr unsigned kFinderQueue = 256; // more nodes waiting at once: the walk answers

struct alignas(64) FinderNode
{
    // Each slot's box, as centre and half extents, one lane per slot. An empty slot has half
    // extents that every query misses.
    float centre[3][4];
    float half[3][4];
    int32_t ref[4]; // a node's index, or ~ the index of a leaf
    int32_t unused[4];
};
static_assert(sizeof(FinderNode) == 128, "two cache lines per finder node");

} // namespace

struct CVTriangleTree::Compact::Finder
{
    std::vector<FinderNode> nodes;    // depth-first, the root first
    std::vector<CompactLeaf> leaves;  // copies of the leaves along the curve, with line and lowest
    std::vector<CompactChild> lowest; // the lowest tested boxes; ref: the leaf or pair below
    // How far a lowest box, and a corner, reach out of the boxes above them (their rounding), at
    // most; the largest |coordinate| of a corner.
    double spread = 0, cornerSpread = 0, cornerMax = 0;
    // The largest |coordinate| of a corner and of a finder box's centre and half extents.
    double extent = 0;

    // The largest |coordinate| of a ray's origin the finder answers for.
    double rayOrigin = 0;

    // Fills the node for leaves [begin, end); returns its reference and the union of their bounds.
    int32_t Build(size_t begin, size_t end, float low[3], float high[3]);
    // The leaves in the slots slotTest enters, at most kFinderCandidates of them; -1 for more.
    template <class SlotTest>
    int Candidates(const SlotTest& slotTest, int32_t* candidates) const;
};

// What the finder's build collects on its way through the tree.
struct CVTriangleTree::Compact::FinderBuild
{
    std::unique_ptr<Finder> finder;
    std::vector<uint64_t> order; // each leaf's place on the curve, then its line
    double origin[3] = {}, cells = 0;
    bool moderate = true; // every corner within kReachLimit
};

#endif

void CVTriangleTree::Compact::AddLeaf(const CVTriangleTree* node)
{
    lines.emplace_back();
    CompactLeaf& leaf = lines.back().leaf;
    const math::Vector3* c = node->triangle->positions;
    for (int k = 0; k < 3; ++k)
        leaf.corners[k] = c[k];
    const math::Vector3 e1{c[1].x - c[0].x, c[1].y - c[0].y, c[1].z - c[0].z};
    const math::Vector3 e2{c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z};
    ::Vec3Cross(&leaf.normal, &e1, &e2);
    leaf.plane = Dot(leaf.normal, c[0]);
    math::Vector3 p;
    ::Vec3Cross(&p, &kDown, &e2);
    leaf.det = Dot(e1, p);
}

void CVTriangleTree::Compact::Add(const CVTriangleTree* node, CompactChild* slot)
{
    const SOBB& box = node->box->localBox;
    *slot = CompactChild{{box.center.x, box.center.y, box.center.z},
                         0,
                         {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z},
                         0.0f};
    for (int k = 0; k < 3; ++k)
    {
        const double c = std::fabs(double{slot->center[k]}), h = slot->half[k];
        if (!(c <= kReachLimit && h >= 0.0 && h <= kReachLimit))
            maxCentre = kInfinity; // stays: nothing compares above it
        maxCentre = std::max(maxCentre, c);
        maxHalf = std::max(maxHalf, h);
    }
    const auto first = static_cast<int32_t>(lines.size());
    if (!node->left)
    {
        AddLeaf(node);
        slot->ref = ~(2 * first);
        return;
    }
    small = small && IsSmall(box.center) && IsSmall(box.halfExtents);
    if (!node->left->left && !node->right->left)
    {
        AddLeaf(node->left);
        AddLeaf(node->right);
        slot->ref = ~(2 * first + 1);
        return;
    }
    lines.emplace_back();
    CompactChild left, right;
    Add(node->left, &left);
    Add(node->right, &right);
    lines[static_cast<size_t>(first)].node.child[0] = left;
    lines[static_cast<size_t>(first)].node.child[1] = right;
    slot->ref = first;
}

void CVTriangleTree::MakeCompact()
{
    delete compact_;
    compact_ = nullptr;
    size_t inner = 0, leaves = 0;
    if (!CountCompact(this, 0, &inner, &leaves) || inner + leaves >= static_cast<size_t>(INT32_MAX / 2))
        return; // the queries walk the nodes themselves
    auto compact = std::make_unique<Compact>();
    compact->lines.reserve(inner + leaves);
    compact->Add(this, &compact->root);
#if defined(__SSE2__)
    if (leaves >= kFinderMinimum)
        compact->MakeFinder();
#endif
#if PELORA_BOX_PAIRS
    __builtin_cpu_init();
    compact->pairs = __builtin_cpu_supports("avx");
#endif
    compact_ = compact.release();
}

#if defined(__SSE2__)

namespace
{
// Which boxes above a touched triangle pass the box test can often be told without testing them.
// On each of the fifteen axes L the test compares |d . w| with ra + sum over j of e(j) k(j): d is
// the box's centre minus the query's, w and k >= 0 depend on the query alone, and ra is the same
// float for every box. The exact right-hand minus left-hand side, the margin, is what decides.
//
// For a box inside a box above it (up to spread), with centre c + dc and half extents e + de, so
// de(j) >= |dc(j)| - spread, the margin shrinks from the inner box to the outer one by at most
// spread * sum of k(j) + sum over j of |dc(j)| (|w(j)| - k(j)). For a corner p of the triangle,
// which lies in every box above it (up to corner spread), a box's margin is at least p's own
// (ra - |(p - query centre) . w|) minus e(j) (|w(j)| - k(j)) and corner spread * |w(j)|, summed
// over j. The terms |w(j)| - k(j) vanish for an orthonormal query and are taken from w and k
// themselves. Either side's rounding is bounded from the sizes involved and the largest
// coordinates (gamma8 covers the longest chain of roundings, that of the b-axis sums); an axis
// whose terms are all zero is computed exactly and needs no margin. So where the inner box, or a
// box of half extents 0 at p, passes the test by these margins on every axis, every box above
// passes it too.
struct AcceptMargins
{
    AlignedBoxTest::Margins box, corner;
};

AcceptMargins MakeAcceptMargins(const SOBB* a, double treeCentre, double treeHalf, double spread,
                                double cornerMax, double cornerSpread)
{
    double x[3][3], ea[3];
    double queryCentre = 0;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            x[i][j] = (&a->axes[i].x)[j];
        ea[i] = std::fabs(double{(&a->halfExtents.x)[i]});
        queryCentre = std::max(queryCentre, std::fabs(double{(&a->center.x)[i]}));
    }
    const double u = 0x1p-24;
    const double gamma8 = 8 * u / (1 - 8 * u);
    const double boxOffset = (1 + u) * (treeCentre + queryCentre);
    const double cornerOffset = (1 + u) * (cornerMax + queryCentre);
    alignas(16) float lanes[2][5][4] = {};
    // One axis, the lane-th of group: w(j'), its sum of absolute products, k(j') and |ra|.
    auto set = [&](int group, int lane, const double* w, const double* sizes, const double* k, double ra)
    {
        double terms = 0, kSum = 0, wSum = 0, excess = 0;
        for (int j = 0; j < 3; ++j)
        {
            terms += sizes[j];
            kSum += k[j];
            wSum += std::fabs(w[j]);
            excess += std::max(0.0, std::fabs(w[j]) - k[j]);
        }
        excess = excess * (1 + 1e-9) + 1e-15 * terms; // w's own rounding in double
        ra *= 1 + 1e-6;
        const double boxRounding = gamma8 * (boxOffset * terms + ra + treeHalf * kSum);
        const double cornerRounding = gamma8 * (cornerOffset * terms + ra);
        const double box = 2 * boxRounding + spread * kSum + 2 * treeCentre * excess;
        const double corner = boxRounding + cornerRounding + treeHalf * excess + cornerSpread * wSum;
        lanes[0][group][lane] = static_cast<float>(box * (1 + 1e-3));
        lanes[1][group][lane] = static_cast<float>(corner * (1 + 1e-3));
    };
    for (int i = 0; i < 3; ++i) // a's axis i
    {
        double sizes[3], k[3];
        for (int j = 0; j < 3; ++j)
            sizes[j] = k[j] = std::fabs(x[i][j]);
        set(0, i, x[i], sizes, k, ea[i]);
    }
    for (int j = 0; j < 3; ++j) // b's axis j: w(j') = sum over i of x(i, j') x(i, j), k(j') = [j' = j]
    {
        double w[3], sizes[3], k[3];
        double ra = 0;
        for (int jj = 0; jj < 3; ++jj)
        {
            w[jj] = sizes[jj] = 0;
            for (int i = 0; i < 3; ++i)
            {
                w[jj] += x[i][jj] * x[i][j];
                sizes[jj] += std::fabs(x[i][jj] * x[i][j]);
            }
            k[jj] = jj == j ? 1.0 : 0.0;
            ra += ea[jj] * std::fabs(x[jj][j]);
        }
        set(1, j, w, sizes, k, ra);
    }
    for (int i = 0; i < 3; ++i) // a.axis i x b.axis j: T(i2) R(i1, j) - T(i1) R(i2, j)
    {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            double w[3], sizes[3], k[3];
            for (int jj = 0; jj < 3; ++jj)
            {
                w[jj] = x[i2][jj] * x[i1][j] - x[i1][jj] * x[i2][j];
                sizes[jj] = std::fabs(x[i2][jj] * x[i1][j]) + std::fabs(x[i1][jj] * x[i2][j]);
            }
            k[j] = 0;
            k[(j + 1) % 3] = std::fabs(x[i][(j + 2) % 3]);
            k[(j + 2) % 3] = std::fabs(x[i][(j + 1) % 3]);
            set(2 + i, j, w, sizes, k, ea[i1] * std::fabs(x[i2][j]) + ea[i2] * std::fabs(x[i1][j]));
        }
    }
    AcceptMargins margins;
    AlignedBoxTest::Margins* sets[2] = {&margins.box, &margins.corner};
    for (int n = 0; n < 2; ++n)
    {
        sets[n]->a = _mm_load_ps(lanes[n][0]);
        sets[n]->b = _mm_load_ps(lanes[n][1]);
        for (int i = 0; i < 3; ++i)
            sets[n]->cross[i] = _mm_load_ps(lanes[n][2 + i]);
    }
    return margins;
}

// The finder's node test: a slot is entered when its box reaches into the query's slab on each of
// the query's axes, |(c - a.centre) . a.axis k| <= |ea(k)| + sum over j of h(j) |a.axis k(j)|,
// widened by a margin that covers this test's rounding, the slot boxes' rounding against the
// bounds they hold, and the rounding of the triangle test's first stage.
class SlabTest
{
public:
    SlabTest(const SOBB* a, double extent)
    {
        const double u = 0x1p-24;
        double queryCentre = 0;
        for (int j = 0; j < 3; ++j)
        {
            m_Centre[j] = _mm_set1_ps((&a->center.x)[j]);
            queryCentre = std::max(queryCentre, std::fabs(double{(&a->center.x)[j]}));
        }
        for (int k = 0; k < 3; ++k)
        {
            const float* axis = &a->axes[k].x;
            double length = 0;
            for (int j = 0; j < 3; ++j)
            {
                m_Axis[k][j] = _mm_set1_ps(axis[j]);
                m_AbsAxis[k][j] = _mm_set1_ps(std::fabs(axis[j]));
                length += std::fabs(double{axis[j]});
            }
            const double e = std::fabs(double{(&a->halfExtents.x)[k]});
            const double margin = 64 * u * ((2 * extent + queryCentre) * length + e);
            m_Reach[k] = _mm_set1_ps(static_cast<float>((e + margin) * (1 + 1e-6)));
        }
    }

    // Bit c for each slot of node the query enters.
    int Enter(const FinderNode& node) const
    {
        __m128 d[3], h[3];
        for (int j = 0; j < 3; ++j)
        {
            d[j] = _mm_sub_ps(_mm_load_ps(node.centre[j]), m_Centre[j]);
            h[j] = _mm_load_ps(node.half[j]);
        }
        __m128 missed = _mm_setzero_ps();
        for (int k = 0; k < 3; ++k)
        {
            const __m128 along = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d[0], m_Axis[k][0]), _mm_mul_ps(d[1], m_Axis[k][1])),
                                            _mm_mul_ps(d[2], m_Axis[k][2]));
            const __m128 reach = _mm_add_ps(
                _mm_add_ps(m_Reach[k], _mm_mul_ps(h[0], m_AbsAxis[k][0])),
                _mm_add_ps(_mm_mul_ps(h[1], m_AbsAxis[k][1]), _mm_mul_ps(h[2], m_AbsAxis[k][2])));
            missed = _mm_or_ps(missed, _mm_cmpgt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), along), reach));
        }
        return ~_mm_movemask_ps(missed) & 15;
    }

private:
    __m128 m_Centre[3], m_Axis[3][3], m_AbsAxis[3][3], m_Reach[3];
};

// Whether a corner of the leaf lies deep enough in the query for every box above it to pass (see
// MakeAcceptMargins): a box of half extents 0 there passes by the corner margins.
bool DeepCorner(const CompactLeaf& leaf, const AlignedBoxTest& boxTest, const AlignedBoxTest::Margins& margins)
{
    for (const math::Vector3& p : leaf.corners)
    {
        bool spare = false;
        if (boxTest.Touches(p, margins, &spare) && spare)
            return true;
    }
    return false;
}

// The nearest float at or below (above) value.
float FloatBelow(double value)
{
    const auto f = static_cast<float>(value);
    return static_cast<double>(f) > value ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

float FloatAbove(double value)
{
    const auto f = static_cast<float>(value);
    return static_cast<double>(f) < value ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

// How far, in x and z, outside the leaf's bounds a downward ray from an origin within originMax
// may pass and still meet the triangle in the ray test, by its rounding. The test takes
// s = origin - c0 and e1, e2 = c1 - c0, c2 - c0 and accepts u = s . p >= 0, v >= 0 and
// u + v <= det with p = (-e2.z, 0, e2.x), in which y drops out; so u / det and v / det are the
// point's coordinates along e1 and e2 in the xz plane, each off by its rounding over det. The
// point then lies in the triangle grown by those amounts times the edges. A triangle below the
// test's least determinant is never met; for one whose determinant is lost in the rounding no
// bound holds and the allowance covers every origin.
double RayAllowance(const CompactLeaf& leaf, double originMax, double cornerMax)
{
    if (!(leaf.det >= 0.0001f))
        return 0;
    const double u = 0x1p-24;
    const double gamma2 = 2 * u / (1 - 2 * u);
    const math::Vector3* c = leaf.corners;
    const double e1x = std::fabs(c[1].x - c[0].x), e1z = std::fabs(c[1].z - c[0].z); // as the test rounds them
    const double e2x = std::fabs(c[2].x - c[0].x), e2z = std::fabs(c[2].z - c[0].z);
    const double s = (1 + u) * (originMax + cornerMax);
    const double eu = gamma2 * s * (e2x + e2z), ev = gamma2 * s * (e1x + e1z);
    const double low = leaf.det - gamma2 * (e1x * e2z + e1z * e2x);
    const double everywhere = 4 * (originMax + cornerMax);
    if (!(low > 0))
        return everywhere;
    const double along = std::max(eu, ev) / low;
    const double sum = (eu + ev + 2 * u * s * (e1x + e1z + e2x + e2z) + gamma2 * (e1x * e2z + e1z * e2x)) / low;
    const double span = std::max(e1x + e2x, e1z + e2z);
    const double grow = 2 * ((2 * along + sum) * span * (1 + u) + 4 * u * (originMax + cornerMax));
    return std::min(grow, everywhere);
}

// The finder's node test for a downward ray: a slot is entered when the ray's x and z lie within
// its box, widened by a margin for this test's rounding and the slot boxes' against their bounds.
class RaySlotTest
{
public:
    RaySlotTest(const math::Vector3& origin, double margin)
        : m_X(_mm_set1_ps(origin.x)), m_Z(_mm_set1_ps(origin.z)), m_Margin(_mm_set1_ps(static_cast<float>(margin)))
    {
    }

    int Enter(const FinderNode& node) const
    {
        const __m128 sign = _mm_set1_ps(-0.0f);
        const __m128 dx = _mm_andnot_ps(sign, _mm_sub_ps(_mm_load_ps(node.centre[0]), m_X));
        const __m128 dz = _mm_andnot_ps(sign, _mm_sub_ps(_mm_load_ps(node.centre[2]), m_Z));
        const __m128 missed = _mm_or_ps(_mm_cmpgt_ps(dx, _mm_add_ps(_mm_load_ps(node.half[0]), m_Margin)),
                                        _mm_cmpgt_ps(dz, _mm_add_ps(_mm_load_ps(node.half[2]), m_Margin)));
        return ~_mm_movemask_ps(missed) & 15;
    }

private:
    __m128 m_X, m_Z, m_Margin;
};

// The least and greatest coordinates of the leaf's corners.
void CornerBounds(const CompactLeaf& leaf, float low[3], float high[3])
{
    const math::Vector3* c = leaf.corners;
    for (int k = 0; k < 3; ++k)
    {
        const float a = (&c[0].x)[k], b = (&c[1].x)[k], d = (&c[2].x)[k];
        low[k] = std::min({a, b, d});
        high[k] = std::max({a, b, d});
    }
}

// Whether every box around the leaf's triangle (up to margin, which also covers the ray test's
// rounding) passes the shortened ray test: the ray's x and z lie inside the triangle's bounds by
// the margin, the triangle reaches below the origin by it, and not half the test's far limit.
bool RayClearlyInside(const CompactLeaf& leaf, const math::Vector3& origin, double margin)
{
    float low[3], high[3];
    CornerBounds(leaf, low, high);
    const double x = origin.x, y = origin.y, z = origin.z;
    return low[0] + margin <= x && x <= high[0] - margin && low[2] + margin <= z && z <= high[2] - margin &&
           low[1] <= y - margin && high[1] >= y - 50000.0;
}

// The slot box of a triangle or a group: its bounds as centre and half extents, the way the
// tree's own boxes are made from theirs.
void SetSlot(FinderNode& node, int c, const float low[3], const float high[3])
{
    for (int k = 0; k < 3; ++k)
    {
        node.centre[k][c] = (low[k] + high[k]) * 0.5f;
        node.half[k][c] = high[k] - node.centre[k][c];
    }
}
} // namespace

void CVTriangleTree::Compact::Collect(const CompactChild& slot, const double* aboveLow, const double* aboveHigh,
                                      FinderBuild& build)
{
    Finder& f = *build.finder;
    double low[3], high[3];
    for (int k = 0; k < 3; ++k)
    {
        const double l = double{slot.center[k]} - slot.half[k], h = double{slot.center[k]} + slot.half[k];
        f.spread = std::max({f.spread, aboveLow[k] - l, h - aboveHigh[k]});
        low[k] = std::max(aboveLow[k], l);
        high[k] = std::min(aboveHigh[k], h);
    }
    auto lowest = [&](const CompactChild& box, int32_t ref)
    {
        const auto index = static_cast<int32_t>(f.lowest.size());
        f.lowest.push_back(box);
        f.lowest.back().ref = ref;
        const int32_t first = ~ref >> 1;
        for (int32_t line = first; line < first + ((~ref & 1) ? 2 : 1); ++line)
        {
            CompactLeaf& leaf = lines[static_cast<size_t>(line)].leaf;
            leaf.line = line;
            leaf.lowest = index;
            float min[3], max[3];
            CornerBounds(leaf, min, max);
            uint64_t key = 0;
            for (int k = 0; k < 3; ++k)
            {
                for (const math::Vector3& corner : leaf.corners)
                {
                    const float v = (&corner.x)[k];
                    build.moderate = build.moderate && std::fabs(v) <= kReachLimit;
                    f.cornerSpread = std::max({f.cornerSpread, low[k] - v, v - high[k]});
                    f.cornerMax = std::max(f.cornerMax, std::fabs(double{v}));
                }
                const double place = (0.5 * (double{min[k]} + max[k]) - build.origin[k]) * build.cells;
                // A corner that is not a number takes cell 0; such a tree gets no finder anyway.
                const auto cell = static_cast<uint64_t>(place >= 0.0 ? std::min(place, 1023.0) : 0.0);
                for (int bit = 0; bit < 10; ++bit)
                    key |= ((cell >> bit) & 1) << (3 * bit + k);
            }
            build.order.push_back(key << 31 | static_cast<uint64_t>(line));
        }
    };
    if (slot.ref < 0)
    {
        lowest(slot, slot.ref); // a pair
        return;
    }
    const CompactNode& node = Node(slot.ref);
    for (int c = 0; c < 2; ++c)
    {
        const CompactChild child = node.child[c];
        if (HasBox(child.ref))
            Collect(child, low, high, build);
        else
            lowest(slot, child.ref); // a single leaf hangs below its parent's box
    }
}

int32_t CVTriangleTree::Compact::Finder::Build(size_t begin, size_t end, float low[3], float high[3])
{
    if (end - begin == 1)
    {
        CornerBounds(leaves[begin], low, high);
        const double grow = RayAllowance(leaves[begin], rayOrigin, cornerMax);
        for (int k = 0; k < 3; k += 2) // x and z, across the downward ray
        {
            low[k] = FloatBelow(low[k] - grow);
            high[k] = FloatAbove(high[k] + grow);
        }
        return ~static_cast<int32_t>(begin);
    }
    const size_t index = nodes.size();
    nodes.emplace_back();
    // Whole groups of a power of four along the curve, the last one short.
    size_t part = 1;
    while (part * 4 < end - begin)
        part *= 4;
    FinderNode node{};
    for (int k = 0; k < 3; ++k)
    {
        low[k] = std::numeric_limits<float>::max();
        high[k] = -std::numeric_limits<float>::max();
    }
    for (int c = 0; c < 4; ++c)
    {
        const size_t from = begin + c * part;
        if (from >= end)
        {
            for (int k = 0; k < 3; ++k)
                node.half[k][c] = -std::numeric_limits<float>::max();
            continue;
        }
        float l[3], h[3];
        node.ref[c] = Build(from, std::min(end, from + part), l, h);
        SetSlot(node, c, l, h);
        for (int k = 0; k < 3; ++k)
        {
            low[k] = std::min(low[k], l[k]);
            high[k] = std::max(high[k], h[k]);
            extent = std::max({extent, std::fabs(double{node.centre[k][c]}), double{node.half[k][c]}});
        }
    }
    nodes[index] = node;
    return static_cast<int32_t>(index);
}

void CVTriangleTree::Compact::MakeFinder()
{
    // Needs boxes of moderate, finite size with half extents of 0 or more (see QuickReach).
    if (!(maxCentre <= kReachLimit && maxHalf <= kReachLimit) || root.ref < 0)
        return;
    FinderBuild build;
    build.finder = std::make_unique<Finder>();
    Finder& f = *build.finder;
    // The leaves go along a curve through their bounds' centres, in cubes of one size on all
    // axes (10 bits on the root box's longest), so that neighbours share nodes.
    for (int k = 0; k < 3; ++k)
        build.origin[k] = double{root.center[k]} - root.half[k];
    const double longest = 2.0 * std::max({root.half[0], root.half[1], root.half[2]});
    build.cells = longest > 0 ? 1023 / longest : 0.0;
    build.order.reserve(lines.size());
    const double above[2][3] = {{-kInfinity, -kInfinity, -kInfinity}, {kInfinity, kInfinity, kInfinity}};
    Collect(root, above[0], above[1], build);
    const size_t n = build.order.size();
    if (!build.moderate || n >= static_cast<size_t>(INT32_MAX))
        return; // the slab test's margin holds for moderate corners only
    // The differences above are taken in double and may be off by its rounding.
    f.spread = std::max(f.spread, 0.0) + 1e-12 * (maxCentre + maxHalf);
    f.cornerSpread = std::max(f.cornerSpread, 0.0) + 1e-12 * (maxCentre + maxHalf + f.cornerMax);

    std::sort(build.order.begin(), build.order.end());
    // The leaves' copies along the curve, and the lowest boxes in the order the curve first meets
    // them, so that neighbours' boxes lie near each other too.
    f.leaves.resize(n);
    std::vector<int32_t> renumbered(f.lowest.size(), -1);
    std::vector<CompactChild> lowest;
    lowest.reserve(f.lowest.size());
    for (size_t i = 0; i < n; ++i)
    {
        CompactLeaf& leaf = f.leaves[i];
        leaf = lines[build.order[i] & 0x7fffffffu].leaf;
        int32_t& to = renumbered[static_cast<size_t>(leaf.lowest)];
        if (to < 0)
        {
            to = static_cast<int32_t>(lowest.size());
            lowest.push_back(f.lowest[static_cast<size_t>(leaf.lowest)]);
        }
        leaf.lowest = to;
    }
    f.lowest.swap(lowest);
    f.rayOrigin = 2 * (maxCentre + maxHalf) + 1;
    f.nodes.reserve(n / 3 + 1);
    float l[3], h[3];
    f.Build(0, n, l, h);
    finder = std::move(build.finder);
}

template <class SlotTest>
int CVTriangleTree::Compact::Finder::Candidates(const SlotTest& slotTest, int32_t* candidates) const
{
    // Nodes wait in a queue rather than on a stack: the order does not matter, and a node is
    // fetched while the ones before it are tested.
    int count = 0;
    int32_t queue[kFinderQueue];
    unsigned head = 0, tail = 0;
    queue[tail++] = 0;
    while (head != tail)
    {
        const FinderNode& node = nodes[static_cast<size_t>(queue[head++ % kFinderQueue])];
        const int enter = slotTest.Enter(node);
        for (int c = 0; c < 4; ++c)
        {
            if (!(enter & (1 << c)))
                continue;
            const int32_t ref = node.ref[c];
            if (ref >= 0)
            {
                if (tail - head == kFinderQueue)
                    return -1;
                const FinderNode* next = &nodes[static_cast<size_t>(ref)];
                __builtin_prefetch(next);
                __builtin_prefetch(reinterpret_cast<const char*>(next) + 64);
                queue[tail++ % kFinderQueue] = ref;
            }
            else if (count == kFinderCandidates)
                return -1;
            else
            {
                __builtin_prefetch(&leaves[static_cast<size_t>(~ref)]);
                candidates[count++] = ~ref;
            }
        }
    }
    return count;
}

template <class LeafTest>
int CVTriangleTree::Compact::Find(const AlignedBoxTest& boxTest, const LeafTest& leafTest, const SOBB* query,
                                  SContactList* list) const
{
    if (!boxTest.HasReach())
        return -1; // the margins below hold for a query of moderate size
    const Finder& f = *finder;
    const SlabTest slabTest(query, f.extent);

    int32_t candidates[kFinderCandidates];
    const int count = f.Candidates(slabTest, candidates);
    if (count < 0)
        return -1;

    // The candidates' triangles, two at a time. A touched one counts at once where one of its
    // corners lies deep in the query; the others wait at the end of the list, their lowest boxes
    // fetched meanwhile, until the boxes above them are decided.
    const AcceptMargins margins = MakeAcceptMargins(query, maxCentre, maxHalf, f.spread, f.cornerMax, f.cornerSpread);
    int32_t waiting[kFinderCandidates];
    int found = 0, waitingCount = 0;
    for (int i = 0; i < count; i += 2)
    {
        const CompactLeaf& first = f.leaves[static_cast<size_t>(candidates[i])];
        const CompactLeaf& second = f.leaves[static_cast<size_t>(candidates[i + 1 < count ? i + 1 : i])];
        const int touching = leafTest.Touches(first, second);
        for (int k = 0; k < 2 && i + k < count; ++k)
        {
            if (!(touching & (1 << k)))
                continue;
            const CompactLeaf& leaf = k == 0 ? first : second;
            const int32_t candidate = candidates[i + k];
            if (DeepCorner(leaf, boxTest, margins.corner))
            {
                candidates[found++] = candidate; // found <= i + k: read already
                continue;
            }
            __builtin_prefetch(&f.lowest[static_cast<size_t>(leaf.lowest)]);
            waiting[waitingCount++] = candidate;
        }
    }
    int32_t lastLowest = -1;
    bool lastPasses = false;
    for (int i = 0; i < waitingCount; ++i)
    {
        const CompactLeaf& leaf = f.leaves[static_cast<size_t>(waiting[i])];
        if (leaf.lowest != lastLowest) // a pair's two triangles share their box
        {
            const CompactChild& box = f.lowest[static_cast<size_t>(leaf.lowest)];
            bool spare = false;
            lastLowest = leaf.lowest;
            lastPasses = boxTest.Touches(box, margins.box, &spare) &&
                         (spare || PathPasses(~box.ref >> 1, [&boxTest](const CompactChild& c) { return boxTest.Touches(c); }));
        }
        if (lastPasses)
            candidates[found++] = waiting[i];
    }
    // The walk's order is the leaves' order in the line array.
    std::sort(candidates, candidates + found,
              [&f](int32_t a, int32_t b) { return f.leaves[static_cast<size_t>(a)].line < f.leaves[static_cast<size_t>(b)].line; });
    for (int i = 0; i < found; ++i)
        ReportLeaf(f.leaves[static_cast<size_t>(candidates[i])], list);
    return found > 0 ? 1 : 0;
}

#endif

#if PELORA_BOX_PAIRS

// The pair test's code is built for processors with AVX and used only where one was found; the
// rest of the program keeps to SSE2.
#pragma GCC push_options
#pragma GCC target("avx")

namespace triangle_tree
{
// AlignedBoxTest on both children of a node at once: the left child in the low four lanes, the
// right one in the high four, each lane computed as AlignedBoxTest computes it (AVX's in-lane
// shuffles keep the two halves apart), so each child passes or fails as it does there.
class AlignedBoxPairTest
{
public:
    explicit AlignedBoxPairTest(const AlignedBoxTest& single) : m_Single(single)
    {
        m_Center = Both(single.m_Center);
        m_AxisX = Both(single.m_AxisX);
        m_AxisY = Both(single.m_AxisY);
        m_AxisZ = Both(single.m_AxisZ);
        m_Ea = Both(single.m_Ea);
        m_RaB = Both(single.m_RaB);
        m_Reach = Both(single.m_Reach);
        for (int k = 0; k < 3; ++k)
        {
            m_Row[k] = Both(single.m_Row[k]);
            m_AbsColumn[k] = Both(single.m_AbsColumn[k]);
            m_RaCross[k] = Both(single.m_RaCross[k]);
            m_AbsNext[k] = Both(single.m_AbsNext[k]);
            m_AbsNextNext[k] = Both(single.m_AbsNextNext[k]);
        }
    }

    bool Touches(const CompactChild& b) const { return m_Single.Touches(b); }

    int Enter(const CompactNode& node) const
    {
        constexpr int kLeft = 0x07, kRight = 0x70;
        const int boxless = (HasBox(node.child[0].ref) ? 0 : 1) | (HasBox(node.child[1].ref) ? 0 : 2);
        const __m256 signMask = _mm256_set1_ps(-0.0f);
        const __m256 xyz = _mm256_castsi256_ps(_mm256_set_epi32(0, -1, -1, -1, 0, -1, -1, -1));
        const __m256 left = _mm256_load_ps(node.child[0].center);  // centre and ref, half extents
        const __m256 right = _mm256_load_ps(node.child[1].center); // the same of the right child
        const __m256 centre = _mm256_and_ps(_mm256_permute2f128_ps(left, right, 0x20), xyz);
        const __m256 eb = _mm256_permute2f128_ps(left, right, 0x31);
        const __m256 d = _mm256_sub_ps(centre, m_Center);
        const int beyond =
            _mm256_movemask_ps(_mm256_cmp_ps(Abs(d, signMask), _mm256_add_ps(eb, m_Reach), _CMP_GT_OQ));
        const int near = ((beyond & kLeft) ? 0 : 1) | ((beyond & kRight) ? 0 : 2);
        if ((near & ~boxless) == 0)
            return boxless;
        const __m256 t = _mm256_add_ps(
            _mm256_add_ps(_mm256_mul_ps(Lane<0>(d), m_AxisX), _mm256_mul_ps(Lane<1>(d), m_AxisY)),
            _mm256_mul_ps(Lane<2>(d), m_AxisZ));
        const __m256 eb0 = Lane<0>(eb), eb1 = Lane<1>(eb), eb2 = Lane<2>(eb);
        const __m256 rbA = _mm256_add_ps(
            _mm256_add_ps(_mm256_mul_ps(eb0, m_AbsColumn[0]), _mm256_mul_ps(eb1, m_AbsColumn[1])),
            _mm256_mul_ps(eb2, m_AbsColumn[2]));
        __m256 apart = _mm256_cmp_ps(Abs(t, signMask), _mm256_add_ps(m_Ea, rbA), _CMP_GT_OQ);
        const __m256 t0 = Lane<0>(t), t1 = Lane<1>(t), t2 = Lane<2>(t);
        const __m256 tb = _mm256_add_ps(
            _mm256_add_ps(_mm256_mul_ps(t0, m_Row[0]), _mm256_mul_ps(t1, m_Row[1])), _mm256_mul_ps(t2, m_Row[2]));
        apart = _mm256_or_ps(apart, _mm256_cmp_ps(Abs(tb, signMask), _mm256_add_ps(m_RaB, eb), _CMP_GT_OQ));
        const __m256 ebNext = _mm256_shuffle_ps(eb, eb, _MM_SHUFFLE(3, 0, 2, 1));
        const __m256 ebNextNext = _mm256_shuffle_ps(eb, eb, _MM_SHUFFLE(3, 1, 0, 2));
        const __m256 ts[3] = {t0, t1, t2};
        for (int i = 0; i < 3; ++i)
        {
            const int i1 = (i + 1) % 3;
            const int i2 = (i + 2) % 3;
            const __m256 tl = _mm256_sub_ps(_mm256_mul_ps(ts[i2], m_Row[i1]), _mm256_mul_ps(ts[i1], m_Row[i2]));
            const __m256 rb = _mm256_add_ps(_mm256_mul_ps(ebNext, m_AbsNextNext[i]),
                                            _mm256_mul_ps(ebNextNext, m_AbsNext[i]));
            apart = _mm256_or_ps(apart,
                                 _mm256_cmp_ps(Abs(tl, signMask), _mm256_add_ps(m_RaCross[i], rb), _CMP_GT_OQ));
        }
        const int separated = _mm256_movemask_ps(apart);
        const int touching = ((separated & kLeft) ? 0 : 1) | ((separated & kRight) ? 0 : 2);
        return boxless | (near & touching);
    }

private:
    static __m256 Abs(__m256 v, __m256 signMask) { return _mm256_andnot_ps(signMask, v); }
    static __m256 Both(__m128 v) { return _mm256_insertf128_ps(_mm256_castps128_ps256(v), v, 1); }
    template <int k> static __m256 Lane(__m256 v) { return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(k, k, k, k)); }

    AlignedBoxTest m_Single; // for the root, which has no sibling
    __m256 m_Center, m_AxisX, m_AxisY, m_AxisZ, m_Ea, m_RaB, m_Reach;
    __m256 m_Row[3], m_AbsColumn[3], m_RaCross[3], m_AbsNext[3], m_AbsNextNext[3];
};

// TriangleOBBTest::Touches on both triangles of a pair at once, the first in the low four lanes,
// the second in the high four: each lane is computed as there, the plane's radius summed in the
// same order, and a triangle counts as touched when no stage separates it, which is what the
// early returns there amount to.
class LeafPairTest
{
public:
    explicit LeafPairTest(const SOBB* box) : m_Single(box)
    {
        alignas(32) float v[8];
        auto lanes = [&v](float x, float y, float z, float w) -> const float*
        {
            v[0] = v[4] = x;
            v[1] = v[5] = y;
            v[2] = v[6] = z;
            v[3] = v[7] = w;
            return v;
        };
        const math::Vector3* axes = box->axes;
        m_AxisX = _mm256_load_ps(lanes(axes[0].x, axes[1].x, axes[2].x, 0.0f));
        m_AxisY = _mm256_load_ps(lanes(axes[0].y, axes[1].y, axes[2].y, 0.0f));
        m_AxisZ = _mm256_load_ps(lanes(axes[0].z, axes[1].z, axes[2].z, 0.0f));
        const float e[3] = {box->halfExtents.x, box->halfExtents.y, box->halfExtents.z};
        m_Extents = _mm256_load_ps(lanes(e[0], e[1], e[2], 0.0f));
        float low[3], high[3];
        for (int k = 0; k < 3; ++k)
        {
            const float c = Dot(box->center, axes[k]);
            low[k] = c - e[k];
            high[k] = c + e[k];
        }
        m_Low = _mm256_load_ps(lanes(low[0], low[1], low[2], 0.0f));
        m_High = _mm256_load_ps(lanes(high[0], high[1], high[2], 0.0f));
        m_Centre[0] = _mm256_set1_ps(box->center.x);
        m_Centre[1] = _mm256_set1_ps(box->center.y);
        m_Centre[2] = _mm256_set1_ps(box->center.z);
        for (int k = 0; k < 3; ++k)
        {
            m_HalfExtents[k] = _mm256_set1_ps(e[k]);
            m_Axes[k][0] = _mm256_set1_ps(axes[k].x);
            m_Axes[k][1] = _mm256_set1_ps(axes[k].y);
            m_Axes[k][2] = _mm256_set1_ps(axes[k].z);
        }
    }

    int Touches(const CompactLine* run, bool pair) const
    {
        return pair ? Touches(run[0].leaf, run[1].leaf) : m_Single.Touches(run[0].leaf) ? 1 : 0;
    }

    int Touches(const CompactLeaf& a, const CompactLeaf& b) const
    {
        constexpr int kFirst = 0x07, kSecond = 0x70;
        const Spread c[3] = {Spread(a.corners[0], b.corners[0]), Spread(a.corners[1], b.corners[1]),
                             Spread(a.corners[2], b.corners[2])};
        __m256 triMin, triMax;
        Project(c, m_AxisX, m_AxisY, m_AxisZ, &triMin, &triMax);
        __m256 apart = _mm256_or_ps(_mm256_cmp_ps(m_High, triMin, _CMP_LT_OQ), _mm256_cmp_ps(triMax, m_Low, _CMP_LT_OQ));
        int separated = _mm256_movemask_ps(apart);
        if ((separated & kFirst) && (separated & kSecond))
            return 0;

        // The plane: ProjectOBB on the normal, its radius summed lane 0, 1, 2 as there.
        const Spread n(a.normal, b.normal);
        const __m256 radius = _mm256_mul_ps(m_Extents, Abs(Dot3(n, m_AxisX, m_AxisY, m_AxisZ)));
        const __m256 r = _mm256_add_ps(_mm256_add_ps(Lane<0>(radius), Lane<1>(radius)), Lane<2>(radius));
        const __m256 mid = Dot3(n, m_Centre[0], m_Centre[1], m_Centre[2]);
        const __m256 d = Both(_mm_set1_ps(a.plane), _mm_set1_ps(b.plane));
        const __m256 off = _mm256_or_ps(_mm256_cmp_ps(d, _mm256_sub_ps(mid, r), _CMP_LT_OQ),
                                        _mm256_cmp_ps(d, _mm256_add_ps(mid, r), _CMP_GT_OQ));
        // Lane 0 of each half holds that triangle's answer; spread it over the half's three lanes.
        separated |= (_mm256_movemask_ps(off) & 0x11) * 7;
        if ((separated & kFirst) && (separated & kSecond))
            return 0;

        // The nine edge x box-axis directions, one edge (all three box axes) at a time.
        const Spread edges[3] = {Spread(Sub(a.corners[1], a.corners[0]), Sub(b.corners[1], b.corners[0])),
                                 Spread(Sub(a.corners[2], a.corners[0]), Sub(b.corners[2], b.corners[0])),
                                 Spread(Sub(a.corners[2], a.corners[1]), Sub(b.corners[2], b.corners[1]))};
        for (const Spread& f : edges)
        {
            const __m256 x = _mm256_sub_ps(_mm256_mul_ps(f.y, m_AxisZ), _mm256_mul_ps(f.z, m_AxisY));
            const __m256 y = _mm256_sub_ps(_mm256_mul_ps(f.z, m_AxisX), _mm256_mul_ps(f.x, m_AxisZ));
            const __m256 z = _mm256_sub_ps(_mm256_mul_ps(f.x, m_AxisY), _mm256_mul_ps(f.y, m_AxisX));
            Project(c, x, y, z, &triMin, &triMax);
            const __m256 centre = Dot3(m_Centre, x, y, z);
            const __m256 r3 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m_HalfExtents[0], Abs(Dot3(m_Axes[0], x, y, z))),
                                                          _mm256_mul_ps(m_HalfExtents[1], Abs(Dot3(m_Axes[1], x, y, z)))),
                                            _mm256_mul_ps(m_HalfExtents[2], Abs(Dot3(m_Axes[2], x, y, z))));
            const __m256 boxMin = _mm256_sub_ps(centre, r3);
            const __m256 boxMax = _mm256_add_ps(centre, r3);
            separated |= _mm256_movemask_ps(
                _mm256_or_ps(_mm256_cmp_ps(triMax, boxMin, _CMP_LT_OQ), _mm256_cmp_ps(boxMax, triMin, _CMP_LT_OQ)));
            if ((separated & kFirst) && (separated & kSecond))
                return 0;
        }
        return ((separated & kFirst) ? 0 : 1) | ((separated & kSecond) ? 0 : 2);
    }

private:
    // A point's components, the first point's in the low four lanes, the second's in the high four.
    struct Spread
    {
        Spread(const math::Vector3& p, const math::Vector3& q)
            : x(Both(_mm_set1_ps(p.x), _mm_set1_ps(q.x))), y(Both(_mm_set1_ps(p.y), _mm_set1_ps(q.y))),
              z(Both(_mm_set1_ps(p.z), _mm_set1_ps(q.z)))
        {
        }
        __m256 x, y, z;
    };

    static __m256 Both(__m128 low, __m128 high) { return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1); }
    static __m256 Abs(__m256 v) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v); }
    template <int k> static __m256 Lane(__m256 v) { return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(k, k, k, k)); }
    static math::Vector3 Sub(const math::Vector3& a, const math::Vector3& b)
    {
        return math::Vector3{a.x - b.x, a.y - b.y, a.z - b.z};
    }
    // Lane k: p . (lane k of x, y, z), summed in Dot's order.
    static __m256 Dot3(const Spread& p, __m256 x, __m256 y, __m256 z)
    {
        return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(p.x, x), _mm256_mul_ps(p.y, y)), _mm256_mul_ps(p.z, z));
    }
    static __m256 Dot3(const __m256* p, __m256 x, __m256 y, __m256 z)
    {
        return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(p[0], x), _mm256_mul_ps(p[1], y)), _mm256_mul_ps(p[2], z));
    }
    // ProjectTriangle's interval, with its comparisons (minps and maxps keep the second operand
    // on NaN, so a NaN projection is skipped as there).
    static void Project(const Spread* c, __m256 x, __m256 y, __m256 z, __m256* min, __m256* max)
    {
        const __m256 p0 = Dot3(c[0], x, y, z);
        const __m256 p1 = Dot3(c[1], x, y, z);
        const __m256 p2 = Dot3(c[2], x, y, z);
        *min = _mm256_min_ps(p2, _mm256_min_ps(p1, p0));
        *max = _mm256_max_ps(p2, _mm256_max_ps(p1, p0));
    }

    LeafTest m_Single; // for single leaves
    __m256 m_AxisX, m_AxisY, m_AxisZ, m_Extents, m_Low, m_High;
    __m256 m_Centre[3], m_HalfExtents[3], m_Axes[3][3];
};
} // namespace triangle_tree

template int CVTriangleTree::Compact::Collide<AlignedBoxPairTest, LeafPairTest>(const AlignedBoxPairTest&,
                                                                                const LeafPairTest&,
                                                                                SContactList*) const;
template int CVTriangleTree::Compact::Find<LeafPairTest>(const AlignedBoxTest&, const LeafPairTest&, const SOBB*,
                                                         SContactList*) const;

int CVTriangleTree::Compact::CollidePairs(const SOBB* query, SContactList* list) const
{
    const AlignedBoxTest single(query, maxCentre, maxHalf);
    if (HasBox(root.ref) && !single.Touches(root))
        return 0; // most queries miss one of the trees they are put to: nothing more to prepare
    const LeafPairTest leafTest(query);
    if (finder)
    {
        const int hit = Find(single, leafTest, query, list);
        if (hit >= 0)
            return hit;
    }
    const AlignedBoxPairTest boxTest(single);
    return Collide(boxTest, leafTest, list);
}

#pragma GCC pop_options

#endif

int CVTriangleTree::Compact::CollideOBB(const SOBB* query, SContactList* list) const
{
#if PELORA_BOX_PAIRS
    if (pairs)
        return CollidePairs(query, list);
#endif
    const AlignedBoxTest boxTest(query, maxCentre, maxHalf);
    if (HasBox(root.ref) && !boxTest.Touches(root))
        return 0;
    const LeafTest leafTest(query);
#if defined(__SSE2__)
    if (finder)
    {
        const int hit = Find(boxTest, leafTest, query, list);
        if (hit >= 0)
            return hit;
    }
#endif
    return Collide(boxTest, leafTest, list);
}

#if defined(__SSE2__)

int CVTriangleTree::Compact::FindRay(math::Vector3* origin, math::Vector3* hitTriangle,
                                     const AlignedRayTest& rayTest) const
{
    const Finder& f = *finder;
    const double u = 0x1p-24;
    if (!(std::fabs(origin->x) <= f.rayOrigin && std::fabs(origin->y) <= f.rayOrigin &&
          std::fabs(origin->z) <= f.rayOrigin))
        return -1; // the allowances hold for origins near the tree
    int32_t candidates[kFinderCandidates];
    const int count = f.Candidates(RaySlotTest(*origin, 16 * u * (f.rayOrigin + f.extent)), candidates);
    if (count < 0)
        return -1;
    struct Hit
    {
        int32_t line;
        int32_t candidate;
        float t;
    };
    Hit hits[kFinderCandidates];
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        const CompactLeaf& leaf = f.leaves[static_cast<size_t>(candidates[i])];
        float t;
        if (leaf.det >= 0.0001f &&
            IntersectRayTriangle(origin, &kDown, &leaf.corners[0], &leaf.corners[1], &leaf.corners[2], &t))
            hits[n++] = Hit{leaf.line, candidates[i], t};
    }
    // The walk's answer: the first hit in its order below boxes the ray passes.
    std::sort(hits, hits + n, [](const Hit& a, const Hit& b) { return a.line < b.line; });
    const double margin = f.cornerSpread + 16 * u * (maxCentre + maxHalf + f.rayOrigin);
    for (int i = 0; i < n; ++i)
    {
        const CompactLeaf& leaf = f.leaves[static_cast<size_t>(hits[i].candidate)];
        if (!RayClearlyInside(leaf, *origin, margin) &&
            !PathPasses(leaf.line, [&rayTest](const CompactChild& c) { return rayTest.Meets(c); }))
            continue;
        origin->y = hits[i].t;
        if (hitTriangle)
        {
            hitTriangle[0] = leaf.corners[0];
            hitTriangle[1] = leaf.corners[1];
            hitTriangle[2] = leaf.corners[2];
        }
        return 1;
    }
    return 0;
}

#endif

int CVTriangleTree::Compact::IntersectRay(math::Vector3* origin, math::Vector3* hitTriangle) const
{
    // The shortened box test needs finite coordinates; anything else takes the full one.
    const bool exact = small && IsSmall(*origin);
#if defined(__SSE2__)
    const AlignedRayTest rayTest(*origin);
#endif
    auto meets = [&](const CompactChild& box)
    {
        if (exact)
#if defined(__SSE2__)
            return rayTest.Meets(box);
#else
            return RayMeetsAlignedBox(box, *origin);
#endif
        const SOBB full = AlignedBox(box);
        return IntersectRayOBB(origin, &kDown, &full) != 0;
    };
    int32_t stack[kCompactDepth];
    int top = 0;
    int32_t ref = root.ref;
    if (HasBox(ref) && !meets(root))
        return 0;
#if defined(__SSE2__)
    if (finder && exact)
    {
        const int hit = FindRay(origin, hitTriangle, rayTest);
        if (hit >= 0)
            return hit;
    }
#endif
    for (;;)
    {
        if (ref < 0)
        {
            const CompactLine* run = Run(ref);
            for (int i = 0; i < 1 + (~ref & 1); ++i)
            {
                const CompactLeaf& leaf = run[i].leaf;
                // The determinant decides first in the triangle test; the rest needs the ray.
                if (leaf.det < 0.0001f ||
                    !IntersectRayTriangle(origin, &kDown, &leaf.corners[0], &leaf.corners[1],
                                          &leaf.corners[2], &origin->y))
                    continue;
                if (hitTriangle)
                {
                    hitTriangle[0] = leaf.corners[0];
                    hitTriangle[1] = leaf.corners[1];
                    hitTriangle[2] = leaf.corners[2];
                }
                return 1;
            }
        }
        else
        {
            const CompactNode& node = Node(ref);
            const CompactChild& l = node.child[0];
            const CompactChild& r = node.child[1];
            if (Descend(node, !HasBox(l.ref) || meets(l), !HasBox(r.ref) || meets(r), stack, top, ref))
                continue;
        }
        if (top == 0)
            return 0;
        ref = stack[--top];
    }
}

// ---------------------------------------------------------------------------------------------
// Building

CVOrientedBox* ComputeBoundingOBB(CVOrientedBox* box, const uint16_t* indices, int n,
                                  const math::Vector3* positions)
{
    math::Vector3 min = positions[indices[0]];
    math::Vector3 max = min;
    for (int i = 0; i < 3 * n; ++i)
    {
        // Takes the vertex's value unless already greater (smaller), as the box bounds do.
        const math::Vector3& p = positions[indices[i]];
        if (!(max.x > p.x))
            max.x = p.x;
        if (!(max.y > p.y))
            max.y = p.y;
        if (!(max.z > p.z))
            max.z = p.z;
        if (!(min.x < p.x))
            min.x = p.x;
        if (!(min.y < p.y))
            min.y = p.y;
        if (!(min.z < p.z))
            min.z = p.z;
    }
    box->SetFromMinMax(min, max);
    return box;
}

int TriangleCentroidGreater(const uint16_t* a, const uint16_t* b, int axis, const math::Vector3* positions)
{
    return Centroid(a, axis, positions) > Centroid(b, axis, positions) ? 1 : 0;
}

void BubblePassByCentroid(uint16_t* indices, int n, int axis, const math::Vector3* positions)
{
    if (n < 2)
        return;
    // The triangle carried along keeps its centroid, so each is computed once; the comparisons
    // are those of TriangleCentroidGreater.
    float carried = Centroid(indices, axis, positions);
    for (int i = 0; i + 1 < n; ++i)
    {
        uint16_t* a = indices + 3 * i;
        uint16_t* b = a + 3;
        const float next = Centroid(b, axis, positions);
        if (carried > next)
            SwapTriples(a, b);
        else
            carried = next;
    }
}

void SplitTriangles(uint16_t* indices, int n, uint16_t* left, int* leftCount, uint16_t* right,
                    int* rightCount, int axis, const math::Vector3* positions)
{
    BubblePassByCentroid(indices, n, axis, positions);
    const int half = n / 2;
    for (int i = 0; i < n; ++i)
    {
        uint16_t* out = i < half ? left + 3 * (*leftCount)++ : right + 3 * (*rightCount)++;
        out[0] = indices[3 * i];
        out[1] = indices[3 * i + 1];
        out[2] = indices[3 * i + 2];
    }
}

CVTriangleTree::CVTriangleTree(uint16_t* indices, int n, const math::Vector3* positions)
    : box(new CVOrientedBox())
{
    Build(indices, n, positions);
}

CVTriangleTree::~CVTriangleTree()
{
    delete compact_;
    delete box;
    delete triangle;
    delete left;
    delete right;
}

void CVTriangleTree::Clear()
{
    delete compact_;
    compact_ = nullptr;
    delete triangle;
    delete left;
    delete right;
    triangle = nullptr;
    left = nullptr;
    right = nullptr;
}

bool CVTriangleTree::Build(uint16_t* indices, int n, const math::Vector3* positions)
{
    Clear();
    if (n <= 0)
        return false;
    // One scratch block for the whole build instead of two arrays per inner node: the
    // per-node allocations fragmented the heap and dominated the build time.
    const std::unique_ptr<uint16_t[]> scratch(new uint16_t[ScratchSize(n)]);
    const bool built = BuildNode(indices, n, positions, scratch.get());
    if (built)
        MakeCompact();
    return built;
}

size_t CVTriangleTree::ScratchSize(int n)
{
    // Each inner node on the path being built holds a left and a right array of n/2 + 2 triples.
    size_t total = 0;
    for (; n > 1; n -= n / 2)
        total += 6 * (static_cast<size_t>(n / 2) + 2);
    return total ? total : 1;
}

bool CVTriangleTree::BuildNode(uint16_t* indices, int n, const math::Vector3* positions, uint16_t* scratch)
{
    ComputeBoundingOBB(box, indices, n, positions);
    if (n == 1)
    {
        triangle = new STreeTriangle;
        for (int k = 0; k < 3; ++k)
        {
            triangle->positions[k] = positions[indices[k]];
            triangle->indices[k] = indices[k];
        }
        return true;
    }

    // The right half holds at most n/2 + 1 triples.
    const size_t arraySize = 3 * (static_cast<size_t>(n / 2) + 2);
    uint16_t* leftIndices = scratch;
    uint16_t* rightIndices = scratch + arraySize;
    uint16_t* below = scratch + 2 * arraySize; // free for the children, one after the other
    int leftCount = 0;
    int rightCount = 0;
    SplitTriangles(indices, n, leftIndices, &leftCount, rightIndices, &rightCount,
                   SplitAxis(box->localBox.halfExtents), positions);

    left = new (std::nothrow) CVTriangleTree();
    if (!left)
        return false;
    left->box = new CVOrientedBox();
    if (!left->BuildNode(leftIndices, leftCount, positions, below))
        return false;
    right = new (std::nothrow) CVTriangleTree();
    if (!right)
        return false;
    right->box = new CVOrientedBox();
    return right->BuildNode(rightIndices, rightCount, positions, below);
}

// ---------------------------------------------------------------------------------------------
// Stream record

CVTriangleTree::CVTriangleTree(CVFileInMemory& file)
{
    uint8_t version = 0;
    file.Read(&version, 1);
    if (version != kStreamVersion)
        g_EngineLog.Print("FEHLER in CVTriangleTree::CVTriangleTree(): falsche Dateiversion");

    if (!ReadNode(file, 0))
    {
        g_EngineLog.Print("FEHLER in CVTriangleTree::CVTriangleTree(): Baum fehlerhaft");
        Clear();
        if (box)
            box->SetFromMinMax(math::Vector3{0.0f, 0.0f, 0.0f}, math::Vector3{0.0f, 0.0f, 0.0f});
        else
            box = new CVOrientedBox();
        return;
    }
    MakeCompact();
}

bool CVTriangleTree::ReadNode(CVFileInMemory& file, int depth)
{
    if (depth > kMaxDepth || RemainingBytes(file) < kNodeRecordBytes)
        return false;

    int32_t reserved = 0;
    SOBB local;
    uint8_t hasTriangle = 0;
    file.Read(&reserved, sizeof(reserved));
    file.Read(&local, sizeof(local));
    box = new CVOrientedBox(local);

    file.Read(&hasTriangle, 1);
    if (hasTriangle)
    {
        if (RemainingBytes(file) < kTriangleRecordBytes + 2)
            return false;
        triangle = new STreeTriangle;
        file.Read(triangle->positions, sizeof(triangle->positions));
        file.Read(triangle->indices, sizeof(triangle->indices));
    }

    uint8_t hasLeft = 0;
    file.Read(&hasLeft, 1);
    if (hasLeft)
    {
        left = new CVTriangleTree();
        if (!left->ReadNode(file, depth + 1))
            return false;
    }
    if (RemainingBytes(file) < 1)
        return false;
    uint8_t hasRight = 0;
    file.Read(&hasRight, 1);
    if (hasRight)
    {
        right = new CVTriangleTree();
        if (!right->ReadNode(file, depth + 1))
            return false;
    }

    // The queries take a node with a left child for an inner node and anything else for a leaf.
    const bool inner = left && right;
    const bool leaf = !left && !right && triangle;
    return inner || leaf;
}

// ---------------------------------------------------------------------------------------------
// Queries

int CVTriangleTree::CollideOBB(const SOBB* query, SContactList* list)
{
    if (compact_)
        return compact_->CollideOBB(query, list);
    if (left)
    {
        if (!SOBBIntersect(query, &box->localBox))
            return 0;
        const int hitLeft = left->CollideOBB(query, list);
        const int hitRight = right ? right->CollideOBB(query, list) : 0;
        return hitLeft | hitRight;
    }
    if (!triangle)
        return 0;
    if (!IntersectTriangleOBB(&triangle->positions[0], &triangle->positions[1], &triangle->positions[2],
                              query))
        return 0;
    Report(list, triangle);
    return 1;
}

int CVTriangleTree::CollideTree(CVTriangleTree* other, const math::Matrix* matrix, SContactList* list)
{
    if (!other || !other->box)
        return 0;
    TreeQuery query;
    query.other = other;
    query.matrix = matrix;
    query.otherBox = *other->box->Transform(*matrix);
    // Without an inverse the leaves cannot be moved into the other tree's space.
    if (!math::MatrixInverse(&query.inverse, nullptr, matrix))
        return 0;
    query.list = list;
    return CollideTreeRecursive(query);
}

int CVTriangleTree::CollideTreeRecursive(TreeQuery& query)
{
    if (left)
    {
        if (!SOBBIntersect(&query.otherBox, &box->localBox))
            return 0;
        const int hitLeft = left->CollideTreeRecursive(query);
        const int hitRight = right ? right->CollideTreeRecursive(query) : 0;
        return hitLeft | hitRight;
    }
    if (!triangle)
        return 0;
    if (!IntersectTriangleOBB(&triangle->positions[0], &triangle->positions[1], &triangle->positions[2],
                              &query.otherBox))
        return 0;
    box->TransformInto(&query.leafBox, query.inverse);
    for (int k = 0; k < 3; ++k)
        math::Vec3TransformCoord(&query.leaf[k], &triangle->positions[k], &query.inverse);
    return query.other->CollideTriangle(query);
}

int CVTriangleTree::CollideTriangle(TreeQuery& query)
{
    if (left)
    {
        if (!SOBBIntersect(&box->localBox, &query.leafBox))
            return 0;
        const int hitLeft = left->CollideTriangle(query);
        const int hitRight = right ? right->CollideTriangle(query) : 0;
        return hitLeft | hitRight;
    }
    if (!triangle)
        return 0;
    if (!IntersectTriangleTriangle(query.leaf, triangle->positions))
        return 0;
    // The contact is the querying tree's leaf triangle, moved back into its own (world)
    // coordinates from the copy that was tested, so it carries that round trip's rounding.
    SContactList* list = query.list;
    if (list)
    {
        if (list->entries)
        {
            for (int k = 0; k < 3; ++k)
                math::Vec3TransformCoord(&list->entries[list->count].triangle[k], &query.leaf[k],
                                         query.matrix);
        }
        list->AddContact();
    }
    return 1;
}

int CVTriangleTree::GetHeights(math::Vector3* points, int count, math::Vector3* hitTriangle)
{
    uint32_t mask = 0xFFFFFFFFu;
    const float top = box->localBox.center.y + box->localBox.halfExtents.y;
    for (int i = 0; i < count; ++i)
    {
        math::Vector3 origin{points[i].x, top, points[i].z};
        if (IntersectRay(&origin, hitTriangle))
            points[i].y = top - origin.y;
        else
            mask &= ~(1u << (i & 31));
    }
    return static_cast<int>(mask);
}

int CVTriangleTree::IntersectRay(math::Vector3* origin, math::Vector3* hitTriangle)
{
    if (compact_)
        return compact_->IntersectRay(origin, hitTriangle);
    if (left)
    {
        if (!IntersectRayOBB(origin, &kDown, &box->localBox))
            return 0;
        if (left->IntersectRay(origin, hitTriangle))
            return 1;
        return right ? right->IntersectRay(origin, hitTriangle) : 0;
    }
    if (!triangle)
        return 0;
    // t lands in origin->y only on a hit, which ends the query.
    if (!IntersectRayTriangle(origin, &kDown, &triangle->positions[0], &triangle->positions[1],
                              &triangle->positions[2], &origin->y))
        return 0;
    if (hitTriangle)
        CopyTriangle(hitTriangle, triangle);
    return 1;
}
