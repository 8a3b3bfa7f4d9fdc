// The compact copy's tests of a node box with the unit axes: the box query's (SOBBIntersect) and
// the downward ray's (IntersectRayOBB), with what depends on the query alone worked out once.
//
// What they guarantee to the tree: every box passes or fails as it does in those tests, bit for
// bit. The quick rejection in front of the box test drops only boxes the full test drops too (the
// argument stands at QuickReach); the ray test's shortened form holds for finite coordinates up
// to kFiniteLimit, and the compact copy gives it no others.
#pragma once

#include <cstdint> // Required for: int32_t

#if defined(__SSE2__)
#include <emmintrin.h> // Required for: the box test three axes at once
#endif

#include "engine/collision/Intersection.h"
#include "engine/collision/SOBB.h"
#include "engine/collision/TriangleTreeCompact.h"
#include "platform/math/Math.h" // Required for: math::Vector3

namespace triangle_tree
{
// The reach of the quick rejection on each world axis, for query a with the radii ra on those
// axes, in a tree whose boxes' centres and half extents lie within treeCentre and treeHalf;
// infinite where the bound does not hold.
void QuickReach(const SOBB* a, const float ra[3], double treeCentre, double treeHalf, float reach[3]);

#if defined(__SSE2__)

// IntersectRayOBB(origin, (0, -1, 0), box) for a box with the unit axes, without branches (the
// scalar RayMeetsAlignedBox below shows the same test step by step). With a = p + h and
// b = h - p (p = box centre - origin), the x and z slabs miss when a < 0 or b < 0 (-p - h > 0 is
// -(p + h) > 0); the y slab's t1 and t2 are -a.y and b.y, and its clamped interval is empty or
// behind the origin exactly when both lie below 0 or both beyond 99999.9.
class AlignedRayTest
{
public:
    explicit AlignedRayTest(const math::Vector3& origin)
        : m_Origin(_mm_set_ps(0.0f, origin.z, origin.y, origin.x))
    {
    }

    bool Meets(const CompactChild& box) const
    {
        const __m128 zero = _mm_setzero_ps();
        const __m128 far = _mm_set1_ps(99999.9f);
        const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        const __m128 p = _mm_sub_ps(_mm_and_ps(_mm_load_ps(box.center), xyz), m_Origin); // no ref bits
        const __m128 h = _mm_load_ps(box.half);
        const __m128 a = _mm_add_ps(p, h);
        const __m128 b = _mm_sub_ps(h, p);
        const __m128 outside = _mm_or_ps(_mm_cmplt_ps(a, zero), _mm_cmplt_ps(b, zero));
        const __m128 behind = _mm_and_ps(_mm_cmpgt_ps(a, zero), _mm_cmplt_ps(b, zero));
        const __m128 beyond = _mm_and_ps(_mm_cmplt_ps(a, _mm_sub_ps(zero, far)), _mm_cmpgt_ps(b, far));
        constexpr int kXz = 5, kY = 2;
        return ((_mm_movemask_ps(outside) & kXz) | (_mm_movemask_ps(_mm_or_ps(behind, beyond)) & kY)) == 0;
    }

private:
    __m128 m_Origin;
};

// SOBBIntersect(a, b) for one box a against boxes b with the unit axes. Then R(i, j) = a.axis i .
// unit axis j depends on a alone and is computed once, as SOBBIntersect computes it; per b only
// T and the sums with b's half extents are left. Lanes hold i (or j) = 0, 1, 2; the fourth lane
// is ignored.
class AlignedBoxTest
{
public:
    AlignedBoxTest(const SOBB* a, double treeCentre, double treeHalf)
    {
        float r[3][3], ar[3][3];
        const float ea[3] = {a->halfExtents.x, a->halfExtents.y, a->halfExtents.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
            {
                r[i][j] = Dot(a->axes[i], kUnitAxes[j]);
                ar[i][j] = FloatAbs(&r[i][j]);
            }
        alignas(16) float v[4];
        auto lanes = [&](float x, float y, float z)
        {
            v[0] = x;
            v[1] = y;
            v[2] = z;
            v[3] = 0.0f;
            return _mm_load_ps(v);
        };
        m_Center = lanes(a->center.x, a->center.y, a->center.z);
        m_AxisX = lanes(a->axes[0].x, a->axes[1].x, a->axes[2].x);
        m_AxisY = lanes(a->axes[0].y, a->axes[1].y, a->axes[2].y);
        m_AxisZ = lanes(a->axes[0].z, a->axes[1].z, a->axes[2].z);
        m_Ea = lanes(ea[0], ea[1], ea[2]);
        for (int k = 0; k < 3; ++k)
        {
            m_Row[k] = lanes(r[k][0], r[k][1], r[k][2]);
            m_AbsColumn[k] = lanes(ar[0][k], ar[1][k], ar[2][k]);
        }
        float ra[3];
        for (int j = 0; j < 3; ++j)
            ra[j] = ea[0] * ar[0][j] + ea[1] * ar[1][j] + ea[2] * ar[2][j];
        m_RaB = lanes(ra[0], ra[1], ra[2]);
        float reach[3];
        QuickReach(a, ra, treeCentre, treeHalf, reach);
        m_Reach = lanes(reach[0], reach[1], reach[2]);
        for (int i = 0; i < 3; ++i)
        {
            const int i1 = (i + 1) % 3;
            const int i2 = (i + 2) % 3;
            float raCross[3];
            for (int j = 0; j < 3; ++j)
                raCross[j] = ea[i1] * ar[i2][j] + ea[i2] * ar[i1][j];
            m_RaCross[i] = lanes(raCross[0], raCross[1], raCross[2]);
            m_AbsNext[i] = lanes(ar[i][1], ar[i][2], ar[i][0]);     // ar[i][j + 1]
            m_AbsNextNext[i] = lanes(ar[i][2], ar[i][0], ar[i][1]); // ar[i][j + 2]
        }
    }

    bool Touches(const CompactChild& b) const { return Test(b, nullptr, nullptr); }

    // Per axis, how much the right-hand side must exceed the left-hand one for a box to pass
    // with room to spare (see MakeAcceptMargins); lanes as in the test.
    struct Margins
    {
        __m128 a, b, cross[3];
    };
    // Touches, and for a touched box whether it passes by its margin on every axis.
    bool Touches(const CompactChild& b, const Margins& margins, bool* spare) const
    {
        return Test(b, &margins, spare);
    }
    // The same for a box of half extents 0 at p.
    bool Touches(const math::Vector3& p, const Margins& margins, bool* spare) const
    {
        return Test(_mm_setr_ps(p.x, p.y, p.z, 0.0f), _mm_setzero_ps(), &margins, spare);
    }

    // Whether the quick rejection is on (see QuickReach): it is for queries of moderate size.
    bool HasReach() const
    {
        constexpr int kThreeLanes = 7;
        const __m128 finite =
            _mm_cmple_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), m_Reach), _mm_set1_ps(kFiniteLimit));
        return (_mm_movemask_ps(finite) & kThreeLanes) == kThreeLanes;
    }

    // Which children of node are entered: bit 0 the left one, bit 1 the right one.
    int Enter(const CompactNode& node) const { return EnterTouching(*this, node); }

private:
    bool Test(const CompactChild& b, const Margins* margins, bool* spare) const
    {
        // Without the ref's bits in the centre's fourth lane.
        return Test(_mm_and_ps(_mm_load_ps(b.center), XyzMask()), _mm_load_ps(b.half), margins, spare);
    }

    bool Test(__m128 centre, __m128 eb, const Margins* margins, bool* spare) const
    {
        constexpr int kThreeLanes = 7;
        const __m128 signMask = _mm_set1_ps(-0.0f);
        const __m128 d = _mm_sub_ps(centre, m_Center); // b.centre - a.centre
        if (_mm_movemask_ps(_mm_cmpgt_ps(_mm_andnot_ps(signMask, d), _mm_add_ps(eb, m_Reach))) & kThreeLanes)
            return false; // beyond the reach: the full test rejects it on a world axis
        // T(i) = d . a.axis i
        const __m128 t =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(Lane<0>(d), m_AxisX), _mm_mul_ps(Lane<1>(d), m_AxisY)),
                       _mm_mul_ps(Lane<2>(d), m_AxisZ));
        const __m128 eb0 = Lane<0>(eb), eb1 = Lane<1>(eb), eb2 = Lane<2>(eb);
        // a's axes: |T(i)| > ea(i) + sum over j of eb(j) |R(i, j)|
        const __m128 rbA =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(eb0, m_AbsColumn[0]), _mm_mul_ps(eb1, m_AbsColumn[1])),
                       _mm_mul_ps(eb2, m_AbsColumn[2]));
        const __m128 apartA = _mm_cmpgt_ps(_mm_andnot_ps(signMask, t), _mm_add_ps(m_Ea, rbA));
        // b's axes: |sum over i of T(i) R(i, j)| > ra(j) + eb(j)
        const __m128 t0 = Lane<0>(t), t1 = Lane<1>(t), t2 = Lane<2>(t);
        const __m128 tb = _mm_add_ps(_mm_add_ps(_mm_mul_ps(t0, m_Row[0]), _mm_mul_ps(t1, m_Row[1])),
                                     _mm_mul_ps(t2, m_Row[2]));
        const __m128 apartB = _mm_cmpgt_ps(_mm_andnot_ps(signMask, tb), _mm_add_ps(m_RaB, eb));
        if (_mm_movemask_ps(_mm_or_ps(apartA, apartB)) & kThreeLanes)
            return false;
        __m128 shortAxes = _mm_setzero_ps(); // the axes passed by less than their margin
        if (margins)
            shortAxes = _mm_or_ps(
                _mm_cmplt_ps(_mm_sub_ps(_mm_add_ps(m_Ea, rbA), _mm_andnot_ps(signMask, t)), margins->a),
                _mm_cmplt_ps(_mm_sub_ps(_mm_add_ps(m_RaB, eb), _mm_andnot_ps(signMask, tb)), margins->b));
        // a.axis i x b.axis j, lanes j
        const __m128 ebNext = _mm_shuffle_ps(eb, eb, _MM_SHUFFLE(3, 0, 2, 1));     // eb(j + 1)
        const __m128 ebNextNext = _mm_shuffle_ps(eb, eb, _MM_SHUFFLE(3, 1, 0, 2)); // eb(j + 2)
        const __m128 ts[3] = {t0, t1, t2};
        __m128 apart = _mm_setzero_ps();
        for (int i = 0; i < 3; ++i)
        {
            const int i1 = (i + 1) % 3;
            const int i2 = (i + 2) % 3;
            const __m128 tl = _mm_sub_ps(_mm_mul_ps(ts[i2], m_Row[i1]), _mm_mul_ps(ts[i1], m_Row[i2]));
            const __m128 rb =
                _mm_add_ps(_mm_mul_ps(ebNext, m_AbsNextNext[i]), _mm_mul_ps(ebNextNext, m_AbsNext[i]));
            const __m128 right = _mm_add_ps(m_RaCross[i], rb);
            apart = _mm_or_ps(apart, _mm_cmpgt_ps(_mm_andnot_ps(signMask, tl), right));
            if (margins)
                shortAxes = _mm_or_ps(shortAxes, _mm_cmplt_ps(_mm_sub_ps(right, _mm_andnot_ps(signMask, tl)),
                                                              margins->cross[i]));
        }
        if (_mm_movemask_ps(apart) & kThreeLanes)
            return false;
        if (spare)
            *spare = (_mm_movemask_ps(shortAxes) & kThreeLanes) == 0;
        return true;
    }

    static __m128 XyzMask() { return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)); }
    template <int k> static __m128 Lane(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(k, k, k, k)); }

    friend class AlignedBoxPairTest;

    __m128 m_Center, m_AxisX, m_AxisY, m_AxisZ, m_Ea, m_RaB;
    __m128 m_Reach;        // see QuickReach
    __m128 m_Row[3];       // lanes j: R(i, j)
    __m128 m_AbsColumn[3]; // lanes i: |R(i, j)|
    __m128 m_RaCross[3], m_AbsNext[3], m_AbsNextNext[3];
};

#else

// IntersectRayOBB(origin, (0, -1, 0), box) for a box with the unit axes. For those axes the slab
// test's dot products are the coordinates of box centre - origin, exactly, as long as everything
// is finite (0 times a finite value is zero; its sign cannot change an outcome here): the x and z
// slabs are parallel to the ray (f = +0) and the y slab has f = -1, so 1/f = -1.
inline bool RayMeetsAlignedBox(const CompactChild& box, const math::Vector3& origin)
{
    const float px = box.center[0] - origin.x;
    const float hx = box.half[0];
    if (-px - hx > 0.0f || hx - px < 0.0f)
        return false;
    const float pz = box.center[2] - origin.z;
    const float hz = box.half[2];
    if (-pz - hz > 0.0f || hz - pz < 0.0f)
        return false;
    const float py = box.center[1] - origin.y;
    const float hy = box.half[1];
    float t1 = (py + hy) * -1.0f;
    float t2 = (py - hy) * -1.0f;
    if (t1 > t2)
    {
        const float swap = t1;
        t1 = t2;
        t2 = swap;
    }
    float tmin = -99999.9f;
    float tmax = 99999.9f;
    if (t1 > tmin)
        tmin = t1;
    if (t2 < tmax)
        tmax = t2;
    return !(tmin > tmax || tmax < 0.0f);
}

class AlignedBoxTest
{
public:
    AlignedBoxTest(const SOBB* a, double, double) : m_pBox(a) {}
    bool Touches(const CompactChild& b) const
    {
        const SOBB box = AlignedBox(b);
        return SOBBIntersect(m_pBox, &box) != 0;
    }

    // Which children of node are entered: bit 0 the left one, bit 1 the right one.
    int Enter(const CompactNode& node) const { return EnterTouching(*this, node); }

private:
    const SOBB* m_pBox;
};

#endif

// The triangles of a leaf (one) or a pair (two) against the query; bit i for triangle i.
class LeafTest
{
public:
    explicit LeafTest(const SOBB* query) : m_Test(query) {}

    int Touches(const CompactLine* run, bool pair) const
    {
        return (Touches(run[0].leaf) ? 1 : 0) | (pair && Touches(run[1].leaf) ? 2 : 0);
    }

    int Touches(const CompactLeaf& a, const CompactLeaf& b) const
    {
        return (Touches(a) ? 1 : 0) | (Touches(b) ? 2 : 0);
    }

    bool Touches(const CompactLeaf& leaf) const
    {
        return m_Test.Touches(&leaf.corners[0], &leaf.corners[1], &leaf.corners[2], leaf.normal,
                              leaf.plane) != 0;
    }

private:
    TriangleOBBTest m_Test;
};
} // namespace triangle_tree
