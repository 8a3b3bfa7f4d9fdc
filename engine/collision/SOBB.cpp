// The separating-axis test for two oriented boxes (Gottschalk, Lin and Manocha), written
// in the first box's frame with the nine axis dot products computed once up front.
#include "engine/collision/SOBB.h"

#include <cmath> // Required for: std::fabs()

namespace
{
inline float Dot(const math::Vector3& a, const math::Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
} // namespace

float FloatAbs(const float* value)
{
    return std::fabs(*value);
}

int SOBBIntersect(const SOBB* a, const SOBB* b)
{
    const math::Vector3 d{b->center.x - a->center.x, b->center.y - a->center.y, b->center.z - a->center.z};
    const float t[3] = {Dot(d, a->axes[0]), Dot(d, a->axes[1]), Dot(d, a->axes[2])};
    const float ea[3] = {a->halfExtents.x, a->halfExtents.y, a->halfExtents.z};
    const float eb[3] = {b->halfExtents.x, b->halfExtents.y, b->halfExtents.z};

    float r[3][3];
    float ar[3][3];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            r[i][j] = Dot(a->axes[i], b->axes[j]);
            ar[i][j] = FloatAbs(&r[i][j]); // no epsilon: parallel edges are left to the face axes
        }
    }

    // Strictly greater separates, so boxes that just touch still intersect.
    for (int i = 0; i < 3; ++i)
    {
        const float rb = eb[0] * ar[i][0] + eb[1] * ar[i][1] + eb[2] * ar[i][2];
        if (std::fabs(t[i]) > ea[i] + rb)
            return 0;
    }
    for (int j = 0; j < 3; ++j)
    {
        const float ra = ea[0] * ar[0][j] + ea[1] * ar[1][j] + ea[2] * ar[2][j];
        const float tj = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::fabs(tj) > ra + eb[j])
            return 0;
    }
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            const float tl = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            const float ra = ea[i1] * ar[i2][j] + ea[i2] * ar[i1][j];
            const float rb = eb[j1] * ar[i][j2] + eb[j2] * ar[i][j1];
            if (std::fabs(tl) > ra + rb)
                return 0;
        }
    }
    return 1;
}

void GetOBBCorners(const SOBB* box, math::Vector3* corners)
{
    static const float kSigns[8][3] = {{+1, +1, +1}, {-1, +1, +1}, {+1, -1, +1}, {+1, +1, -1},
                                       {-1, -1, +1}, {+1, -1, -1}, {-1, +1, -1}, {-1, -1, -1}};
    const math::Vector3& c = box->center;
    const float e[3] = {box->halfExtents.x, box->halfExtents.y, box->halfExtents.z};
    for (int k = 0; k < 8; ++k)
    {
        math::Vector3 p = c;
        for (int i = 0; i < 3; ++i)
        {
            const float s = kSigns[k][i] * e[i];
            p.x += s * box->axes[i].x;
            p.y += s * box->axes[i].y;
            p.z += s * box->axes[i].z;
        }
        corners[k] = p;
    }
}

void GetOBBBounds(const SOBB* box, math::Vector3* min, math::Vector3* max)
{
    math::Vector3 corners[8];
    GetOBBCorners(box, corners);
    *min = corners[0];
    *max = corners[0];
    // Each component takes the corner's value unless it is already greater (smaller), so an
    // equal -0 replaces +0 and a NaN corner is taken over.
    for (const math::Vector3& p : corners)
    {
        if (!(max->x > p.x))
            max->x = p.x;
        if (!(max->y > p.y))
            max->y = p.y;
        if (!(max->z > p.z))
            max->z = p.z;
        if (!(min->x < p.x))
            min->x = p.x;
        if (!(min->y < p.y))
            min->y = p.y;
        if (!(min->z < p.z))
            min->z = p.z;
    }
}
