// The box query's tests two at a time in AVX registers: both children of a node, both triangles
// of a pair. Chosen when the program runs, on processors that have AVX.
//
// What they guarantee to the tree: each lane is computed as the one-at-a-time test computes it
// (AlignedBoxTest, TriangleOBBTest), so every child and every triangle passes or fails as it does
// there, and the walk meets the same leaves in the same order.
#include "engine/collision/TriangleTreeAlignedBoxes.h"
#include "engine/collision/TriangleTreeCompact.h"
#include "engine/collision/TriangleTreeFinder.h"

#if PELORA_BOX_PAIRS

#include <immintrin.h> // Required for: the box test on both children at once

using namespace triangle_tree;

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


template int CVTriangleTree::Compact::Collide<AlignedBoxPairTest, LeafPairTest, ListReport>(
    const AlignedBoxPairTest&, const LeafPairTest&, ListReport) const;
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
    return Collide(boxTest, leafTest, ListReport{list});
}

#pragma GCC pop_options

#endif
