// The shadow corners the collision pass fits to the ground.

#include "engine/world/ShadowGround.h"

math::Vector3* GetShadowCorners(CV3DObject*, int)
{
    return nullptr;
}
