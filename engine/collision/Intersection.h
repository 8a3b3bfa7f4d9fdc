// The geometric tests the triangle-tree queries are made of: ray against box and triangle,
// triangle against triangle and box. Touching counts as meeting in every test; the only
// tolerances are the few thresholds written next to each test.
#pragma once

#include "engine/collision/SOBB.h"
#include "platform/math/Math.h" // Required for: math::Vector3

// Slab test, one slab per box axis. A ray parallel to a slab and lying exactly in one of its
// planes still meets the box.
int IntersectRayOBB(const math::Vector3* origin, const math::Vector3* direction, const SOBB* box);

// One-sided Moeller-Trumbore without division: only triangles whose normal (c1-c0)x(c2-c0)
// faces against the direction are hit, and only when the unnormalised determinant reaches
// 0.0001 (absolute, not scaled by the triangle's size). Edges and corners count. t is not
// range-limited: a triangle behind the origin is hit with a negative t. t may be null.
int IntersectRayTriangle(const math::Vector3* origin, const math::Vector3* direction, const math::Vector3* c0,
                         const math::Vector3* c1, const math::Vector3* c2, float* t);

// Separating axes; coplanar (relative threshold 1e-6 on the squared sine) triangles are
// tested on their six in-plane edge normals.
int IntersectTriangleTriangle(const math::Vector3* a, const math::Vector3* b);

// 13 separating axes: the triangle's normal, the box's axes (taken as unit length), the nine
// edge-axis cross products.
int IntersectTriangleOBB(const math::Vector3* c0, const math::Vector3* c1, const math::Vector3* c2,
                         const SOBB* box);

// IntersectTriangleOBB prepared for one box and many triangles: what depends on the box alone is
// worked out once, the three box axes go first (they separate most triangles) and the nine edge
// axes are tried three at a time. The sums and comparisons are IntersectTriangleOBB's, term for
// term, so the result is the same bit for bit; only the order in which axes are tried differs,
// which cannot change an answer that holds when no axis separates.
class TriangleOBBTest
{
public:
    explicit TriangleOBBTest(const SOBB* box);

    int Touches(const math::Vector3* c0, const math::Vector3* c1, const math::Vector3* c2) const;
    // With the triangle's normal (c1 - c0) x (c2 - c0) and normal . c0 computed beforehand.
    int Touches(const math::Vector3* c0, const math::Vector3* c1, const math::Vector3* c2,
                const math::Vector3& normal, float planeDistance) const;

private:
    const SOBB* m_pBox;
    // Lane k holds the value for box axis k; the fourth lane is zero.
    alignas(16) float m_AxisX[4], m_AxisY[4], m_AxisZ[4]; // the axes' components
    alignas(16) float m_Extents[4];
    alignas(16) float m_Low[4], m_High[4]; // centre . axis -/+ half extent
    // The centre, the three axes and the half extents, each component in all four lanes.
    alignas(16) float m_Centre[3][4], m_Axes[3][3][4], m_HalfExtents[3][4];
};

// Interval of the corners' dot products with axis.
void ProjectTriangle(const math::Vector3* c0, const math::Vector3* c1, const math::Vector3* c2,
                     const math::Vector3* axis, float* min, float* max);

// center.axis -/+ (e0 |a0.axis| + e1 |a1.axis| + e2 |a2.axis|).
void ProjectOBB(const SOBB* box, const math::Vector3* axis, float* min, float* max);

// a x b into out; returns out. out may alias a or b.
math::Vector3* Vec3Cross(math::Vector3* out, const math::Vector3* a, const math::Vector3* b);
