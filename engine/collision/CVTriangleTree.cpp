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
#include "engine/collision/TriangleTreeFinder.h"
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
