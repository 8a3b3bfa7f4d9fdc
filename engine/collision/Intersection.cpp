/*
 * Intersection tests for the collision code, all built on one idea: project two shapes onto an
 * axis and call them apart when the two intervals do not overlap. Triangle against triangle and
 * triangle against oriented box use that separating-axis scheme, while the ray tests work in the
 * box's slabs or in the triangle's barycentric coordinates. TriangleOBBTest precomputes a box once
 * so that many triangles can be tested against it. Its five-argument Touches exists in two builds,
 * an SSE2 one testing three axes per instruction and a scalar one; both test the same thirteen
 * axes in the same order.
 */
#include "engine/collision/Intersection.h"

#include <cmath> // Required for: std::fabs()

#if defined(__SSE2__)
#include <emmintrin.h> // Required for: the three-axes-at-once tests
#endif

namespace
{
inline math::Vector3 Sub(const math::Vector3& a, const math::Vector3& b)
{
    return math::Vector3{a.x - b.x, a.y - b.y, a.z - b.z};
}

inline float Dot(const math::Vector3& a, const math::Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline math::Vector3 Cross(const math::Vector3& a, const math::Vector3& b)
{
    math::Vector3 out;
    ::Vec3Cross(&out, &a, &b);
    return out;
}

inline float Component(const math::Vector3& v, int i)
{
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

// Disjoint when one interval ends strictly before the other begins; touching is not disjoint.
inline bool Disjoint(float minA, float maxA, float minB, float maxB)
{
    return maxA < minB || maxB < minA;
}

// True when the two triangles' intervals on axis are apart. A zero axis, such as the cross product
// of parallel edges, projects both to 0 and never separates.
bool SeparatedOn(const math::Vector3* a, const math::Vector3* b, const math::Vector3& axis)
{
    float minA, maxA, minB, maxB;
    ProjectTriangle(&a[0], &a[1], &a[2], &axis, &minA, &maxA);
    ProjectTriangle(&b[0], &b[1], &b[2], &axis, &minB, &maxB);
    return Disjoint(minA, maxA, minB, maxB);
}
} // namespace

// The result goes into a temporary first, so out may be the same vector as a or b.
math::Vector3* Vec3Cross(math::Vector3* out, const math::Vector3* a, const math::Vector3* b)
{
    const math::Vector3 r{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *out = r;
    return out;
}

// The comparisons are strict, so a NaN p1 or p2 is skipped, while a NaN p0 stays in both bounds.
// Example: projections 2, -1 and 5 give min -1 and max 5.
void ProjectTriangle(const math::Vector3* c0, const math::Vector3* c1, const math::Vector3* c2,
                     const math::Vector3* axis, float* min, float* max)
{
    const float p0 = Dot(*c0, *axis);
    const float p1 = Dot(*c1, *axis);
    const float p2 = Dot(*c2, *axis);
    *min = p0;
    *max = p0;
    if (p1 < *min)
        *min = p1;
    if (p1 > *max)
        *max = p1;
    if (p2 < *min)
        *min = p2;
    if (p2 > *max)
        *max = p2;
}

// The radius is each half extent times the absolute cosine-like dot of that box axis with axis.
// For an axis-aligned box with half extents (2, 3, 4) and axis (1, 0, 0), r is 2 and the interval
// is centre.x -/+ 2.
void ProjectOBB(const SOBB* box, const math::Vector3* axis, float* min, float* max)
{
    const float c = Dot(box->center, *axis);
    const float r = box->halfExtents.x * std::fabs(Dot(box->axes[0], *axis)) +
                    box->halfExtents.y * std::fabs(Dot(box->axes[1], *axis)) +
                    box->halfExtents.z * std::fabs(Dot(box->axes[2], *axis));
    *min = c - r;
    *max = c + r;
}

// Slab test: per box axis, e is the centre's offset from the origin along it and f the direction's
// component, giving entry and exit distances t1 and t2. The ±99999.9 start limits the ray's reach,
// and tmax below 0 means the box lies behind the origin. Example: a box centred at y 0 with half
// extent 1, and origin y 5 with direction (0, -1, 0), give t1 = 4 and t2 = 6: a hit.
int IntersectRayOBB(const math::Vector3* origin, const math::Vector3* direction, const SOBB* box)
{
    const math::Vector3 p = Sub(box->center, *origin);
    float tmin = -99999.9f;
    float tmax = 99999.9f;
    for (int i = 0; i < 3; ++i)
    {
        const math::Vector3& a = box->axes[i];
        const float h = Component(box->halfExtents, i);
        const float e = Dot(a, p);
        const float f = Dot(a, *direction);
        if (std::fabs(f) > 0.00001f)
        {
            const float invF = 1.0f / f;
            float t1 = (e + h) * invF;
            float t2 = (e - h) * invF;
            if (t1 > t2)
            {
                const float swap = t1;
                t1 = t2;
                t2 = swap;
            }
            if (t1 > tmin)
                tmin = t1;
            if (t2 < tmax)
                tmax = t2;
            if (tmin > tmax || tmax < 0.0f)
                return 0;
        }
        else if (-e - h > 0.0f || h - e < 0.0f)
        {
            return 0; // parallel to this slab and outside it
        }
    }
    return 1;
}

// u and v are barycentric weights scaled by det, so they are compared against det and divided only
// for t. The det threshold makes the test one-sided: only triangles whose normal (c1 - c0) x (c2 -
// c0) points against the direction can hit, so a downward ray needs a normal with positive y. t is
// measured in lengths of direction.
int IntersectRayTriangle(const math::Vector3* origin, const math::Vector3* direction, const math::Vector3* c0,
                         const math::Vector3* c1, const math::Vector3* c2, float* t)
{
    const math::Vector3 e1 = Sub(*c1, *c0);
    const math::Vector3 e2 = Sub(*c2, *c0);
    const math::Vector3 p = Cross(*direction, e2);
    const float det = Dot(e1, p);
    if (det < 0.0001f)
        return 0; // back side or edge-on
    const math::Vector3 s = Sub(*origin, *c0);
    const float u = Dot(s, p);
    if (u < 0.0f || u > det)
        return 0;
    math::Vector3 q;
    ::Vec3Cross(&q, &s, &e1);
    const float v = Dot(*direction, q);
    if (v < 0.0f || u + v > det)
        return 0;
    if (t)
        *t = Dot(e2, q) * (1.0f / det); // t may alias the origin, which is no longer needed
    return 1;
}

int IntersectTriangleTriangle(const math::Vector3* a, const math::Vector3* b)
{
    const math::Vector3 edgeA[3] = {Sub(a[1], a[0]), Sub(a[2], a[1]), Sub(a[0], a[2])};
    const math::Vector3 edgeB[3] = {Sub(b[1], b[0]), Sub(b[2], b[1]), Sub(b[0], b[2])};
    float min, max;

    // b's three projections on a's normal must straddle a's plane offset dA, or b lies wholly on
    // one side of a's plane.
    const math::Vector3 nA = Cross(edgeA[0], edgeA[1]);
    const float dA = Dot(nA, a[0]);
    ProjectTriangle(&b[0], &b[1], &b[2], &nA, &min, &max);
    if (dA < min || dA > max)
        return 0;

    const math::Vector3 nB = Cross(edgeB[0], edgeB[1]);
    const math::Vector3 nAxB = Cross(nA, nB);
    // The squared sine of the angle between the normals is below 1e-6, so they are less than about
    // 0.001 radians apart.
    if (Dot(nAxB, nAxB) < 0.000001f * Dot(nA, nA) * Dot(nB, nB))
    {
        // The planes are (nearly) the same: only in-plane axes can separate.
        for (const math::Vector3& e : edgeA)
        {
            // n x edge lies in the plane and is perpendicular to that edge.
            if (SeparatedOn(a, b, Cross(nA, e)))
                return 0;
        }
        for (const math::Vector3& e : edgeB)
        {
            if (SeparatedOn(a, b, Cross(nB, e)))
                return 0;
        }
        return 1;
    }

    // The same plane test with the roles swapped.
    const float dB = Dot(nB, b[0]);
    ProjectTriangle(&a[0], &a[1], &a[2], &nB, &min, &max);
    if (dB < min || dB > max)
        return 0;

    // The nine edge-by-edge directions; two parallel edges give a zero axis, which cannot
    // separate.
    for (const math::Vector3& eb : edgeB)
    {
        for (const math::Vector3& ea : edgeA)
        {
            if (SeparatedOn(a, b, Cross(ea, eb)))
                return 0;
        }
    }
    return 1;
}

int IntersectTriangleOBB(const math::Vector3* c0, const math::Vector3* c1, const math::Vector3* c2,
                         const SOBB* box)
{
    // A fresh precomputation on each call; code testing many triangles against one box can keep
    // its own TriangleOBBTest.
    return TriangleOBBTest(box).Touches(c0, c1, c2);
}

// m_Low and m_High hold the box's interval on its own axis k, taken as centre . axis -/+ half
// extent. Lane 3 is zeroed so the aligned four-lane loads read defined values.
TriangleOBBTest::TriangleOBBTest(const SOBB* box) : m_pBox(box)
{
    for (int k = 0; k < 3; ++k)
    {
        m_AxisX[k] = box->axes[k].x;
        m_AxisY[k] = box->axes[k].y;
        m_AxisZ[k] = box->axes[k].z;
        m_Extents[k] = Component(box->halfExtents, k);
        const float c = Dot(box->center, box->axes[k]);
        m_Low[k] = c - m_Extents[k];
        m_High[k] = c + m_Extents[k];
    }
    m_AxisX[3] = m_AxisY[3] = m_AxisZ[3] = m_Extents[3] = m_Low[3] = m_High[3] = 0.0f;
    // Each component is repeated in all four lanes, for the edge loop, which projects onto three
    // directions at once.
    for (int lane = 0; lane < 4; ++lane)
    {
        for (int c = 0; c < 3; ++c)
        {
            m_Centre[c][lane] = Component(box->center, c);
            m_HalfExtents[c][lane] = Component(box->halfExtents, c);
            for (int k = 0; k < 3; ++k)
                m_Axes[k][c][lane] = Component(box->axes[k], c);
        }
    }
}

int TriangleOBBTest::Touches(const math::Vector3* c0, const math::Vector3* c1, const math::Vector3* c2) const
{
    // The triangle projects onto its own normal as the single value d.
    const math::Vector3 n = Cross(Sub(*c1, *c0), Sub(*c2, *c0));
    return Touches(c0, c1, c2, n, Dot(n, *c0));
}

#if defined(__SSE2__)

namespace
{
// A point's components, each in all four lanes.
struct Spread
{
    explicit Spread(const math::Vector3& p) : x(_mm_set1_ps(p.x)), y(_mm_set1_ps(p.y)), z(_mm_set1_ps(p.z)) {}
    // _mm_load_ps needs 16-byte aligned rows.
    explicit Spread(const float (*lanes)[4])
        : x(_mm_load_ps(lanes[0])), y(_mm_load_ps(lanes[1])), z(_mm_load_ps(lanes[2]))
    {
    }
    __m128 x, y, z;
};

// Lane k: the dot product of p with the vector whose components are lane k of x, y, z, summed
// in Dot's order.
inline __m128 Dot3(const Spread& p, __m128 x, __m128 y, __m128 z)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(p.x, x), _mm_mul_ps(p.y, y)), _mm_mul_ps(p.z, z));
}

inline __m128 Abs(__m128 v)
{
    // Clears only the sign bit of each lane.
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}

// The triangle's interval on three axes at once, with ProjectTriangle's comparisons (a NaN
// projection is skipped as there).
inline void ProjectTriangle3(const Spread* c, __m128 x, __m128 y, __m128 z, __m128* min, __m128* max)
{
    const __m128 p0 = Dot3(c[0], x, y, z);
    const __m128 p1 = Dot3(c[1], x, y, z);
    const __m128 p2 = Dot3(c[2], x, y, z);
    *min = _mm_min_ps(p2, _mm_min_ps(p1, p0)); // minps(a, b) is a < b ? a : b
    *max = _mm_max_ps(p2, _mm_max_ps(p1, p0));
}

// Movemask bits 0 to 2; bit 3, the padding lane, is ignored.
constexpr int kThreeLanes = 7;
} // namespace

int TriangleOBBTest::Touches(const math::Vector3* c0, const math::Vector3* c1, const math::Vector3* c2,
                             const math::Vector3& n, float d) const
{
    const __m128 ax = _mm_load_ps(m_AxisX);
    const __m128 ay = _mm_load_ps(m_AxisY);
    const __m128 az = _mm_load_ps(m_AxisZ);
    const Spread corners[3] = {Spread(*c0), Spread(*c1), Spread(*c2)};
    __m128 triMin, triMax;

    // The box's own axes, its interval taken as centre . axis -/+ half extent.
    ProjectTriangle3(corners, ax, ay, az, &triMin, &triMax);
    // Lane k is set when the box's and the triangle's intervals on box axis k are strictly apart.
    const __m128 apart =
        _mm_or_ps(_mm_cmplt_ps(_mm_load_ps(m_High), triMin), _mm_cmplt_ps(triMax, _mm_load_ps(m_Low)));
    if (_mm_movemask_ps(apart) & kThreeLanes)
        return 0;

    // The triangle's normal: ProjectOBB on n.
    const __m128 extents = _mm_load_ps(m_Extents);
    alignas(16) float radius[4];
    // The lanes are summed in ProjectOBB's order, so the radius matches the scalar build.
    _mm_store_ps(radius, _mm_mul_ps(extents, Abs(Dot3(Spread(n), ax, ay, az))));
    const SOBB& box = *m_pBox;
    const float c = Dot(box.center, n);
    const float r = radius[0] + radius[1] + radius[2];
    if (d < c - r || d > c + r)
        return 0;

    // The nine edge x box-axis directions, one edge (all three box axes) at a time.
    const math::Vector3 edges[3] = {Sub(*c1, *c0), Sub(*c2, *c0), Sub(*c2, *c1)};
    const Spread centre(m_Centre);
    const Spread axis0(m_Axes[0]), axis1(m_Axes[1]), axis2(m_Axes[2]);
    const __m128 e0 = _mm_load_ps(m_HalfExtents[0]);
    const __m128 e1 = _mm_load_ps(m_HalfExtents[1]);
    const __m128 e2 = _mm_load_ps(m_HalfExtents[2]);
    for (const math::Vector3& f : edges)
    {
        const Spread fs(f);
        // Vec3Cross(f, axis k) in lane k.
        const __m128 x = _mm_sub_ps(_mm_mul_ps(fs.y, az), _mm_mul_ps(fs.z, ay));
        const __m128 y = _mm_sub_ps(_mm_mul_ps(fs.z, ax), _mm_mul_ps(fs.x, az));
        const __m128 z = _mm_sub_ps(_mm_mul_ps(fs.x, ay), _mm_mul_ps(fs.y, ax));
        ProjectTriangle3(corners, x, y, z, &triMin, &triMax);
        // ProjectOBB on each of the three directions.
        const __m128 mid = Dot3(centre, x, y, z);
        const __m128 r3 = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(e0, Abs(Dot3(axis0, x, y, z))), _mm_mul_ps(e1, Abs(Dot3(axis1, x, y, z)))),
            _mm_mul_ps(e2, Abs(Dot3(axis2, x, y, z))));
        const __m128 boxMin = _mm_sub_ps(mid, r3);
        const __m128 boxMax = _mm_add_ps(mid, r3);
        // Strict comparisons, as in Disjoint: touching intervals do not separate.
        const __m128 gap = _mm_or_ps(_mm_cmplt_ps(triMax, boxMin), _mm_cmplt_ps(boxMax, triMin));
        if (_mm_movemask_ps(gap) & kThreeLanes)
            return 0;
    }
    return 1;
}

#else

int TriangleOBBTest::Touches(const math::Vector3* c0, const math::Vector3* c1, const math::Vector3* c2,
                             const math::Vector3& n, float d) const
{
    const SOBB* box = m_pBox;
    float boxMin, boxMax, triMin, triMax;
    for (int k = 0; k < 3; ++k)
    {
        ProjectTriangle(c0, c1, c2, &box->axes[k], &triMin, &triMax);
        // Each box axis first, then the normal, then the nine edge directions, in the SSE2 order.
        if (Disjoint(m_Low[k], m_High[k], triMin, triMax))
            return 0;
    }

    ProjectOBB(box, &n, &boxMin, &boxMax);
    if (d < boxMin || d > boxMax)
        return 0;

    const math::Vector3 f[3] = {Sub(*c1, *c0), Sub(*c2, *c0), Sub(*c2, *c1)};
    for (const math::Vector3& edge : f)
    {
        for (int k = 0; k < 3; ++k)
        {
            const math::Vector3 axis = Cross(edge, box->axes[k]);
            ProjectTriangle(c0, c1, c2, &axis, &triMin, &triMax);
            ProjectOBB(box, &axis, &boxMin, &boxMax);
            if (Disjoint(triMin, triMax, boxMin, boxMax))
                return 0;
        }
    }
    return 1;
}

#endif
