// SOBB: the oriented box every collision test in the engine is phrased in, and the
// box-against-box overlap test. The same 15 floats are the box record of the triangle-tree
// stream, so the layout is fixed.
#pragma once

#include "platform/math/Math.h" // Required for: math::Vector3

struct SOBB
{
    math::Vector3 axes[3];     // first, second, third axis; used as stored, never normalised
    math::Vector3 center;      // the box's centre
    math::Vector3 halfExtents; // half the size along axes[0], axes[1], axes[2]
};
static_assert(sizeof(SOBB) == 15 * sizeof(float), "SOBB is a 15-float record");

// 1 when the boxes overlap or touch, 0 when one of the 15 candidate axes separates them.
// Computed in a's frame, so the result is not symmetric for degenerate boxes: an all-zero box
// as a overlaps everything. Callers keep a fixed argument order.
int SOBBIntersect(const SOBB* a, const SOBB* b);

float FloatAbs(const float* value);

// The eight corners c +/- e0*a0 +/- e1*a1 +/- e2*a2, signs in the order
// +++, -++, +-+, ++-, --+, +--, -+-, ---.
void GetOBBCorners(const SOBB* box, math::Vector3* corners);

// Axis-aligned bounds of the eight corners.
void GetOBBBounds(const SOBB* box, math::Vector3* min, math::Vector3* max);
