// CVOrientedBox: a box in its owner's own space paired with a copy moved into another space.
// Every triangle-tree node owns one; meshes, objects and the world tree use it to turn a
// minimum and a maximum corner into an SOBB.
#pragma once

#include "engine/collision/SOBB.h"
#include "platform/math/Math.h" // Required for: math::Vector3, math::Matrix

class CVOrientedBox
{
public:
    CVOrientedBox(); // identity axes, zero centre and half extents in both boxes
    CVOrientedBox(math::Vector3 min, math::Vector3 max);
    explicit CVOrientedBox(SOBB box); // world box stays unset until the first Transform
    virtual ~CVOrientedBox();

    // Axis-aligned box between the corners, copied into the world box. A minimum above the
    // maximum gives a negative half extent; nothing is reordered.
    void SetFromMinMax(math::Vector3 min, math::Vector3 max);

    // World box = local box moved by m (axes by m's 3x3 part, scale included; not normalised).
    SOBB* Transform(math::Matrix m);
    // The same into out; the world box is left alone.
    void TransformInto(SOBB* out, math::Matrix m) const;

    SOBB localBox; // what every tree query tests
    SOBB worldBox; // written by Transform
};
