#pragma once
// The six world corners of a 3D object's blob shadow, for the terrain and the world tree to fit
// to the ground during the collision pass.

#include "platform/math/Math.h" // Required for: math::Vector3

class CV3DObject;

// The shadow's six corners in world space, null when the object has no shadow. With `update`
// non-zero the shadow first moves its footprint by the object's world matrix.
math::Vector3* GetShadowCorners(CV3DObject* object, int update);
