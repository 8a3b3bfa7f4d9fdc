// The shadow corners the collision pass fits to the ground.
//
// NOTE: blob shadows are not built yet (CV3DObject::CreateShadow keeps the shadow null), so there
// are no corners to hand out. Once CVShadow has its world corners, this returns them, after
// CVShadow::Update when `update` is set.

#include "engine/world/ShadowGround.h"

#include "engine/scene/CV3DObject.h" // Required for: CV3DObject::shadow

math::Vector3* GetShadowCorners(CV3DObject* object, int update)
{
    (void)update;
    if (!object || !object->shadow)
        return nullptr;
    return nullptr;
}
