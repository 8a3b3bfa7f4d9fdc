// The shadow corners the collision pass fits to the ground.

#include "engine/world/ShadowGround.h"

#include "engine/scene/CV3DObject.h" // Required for: CV3DObject::shadow
#include "engine/scene/CVShadow.h"   // Required for: CVShadow::Update, CVShadow::worldCorners

math::Vector3* GetShadowCorners(CV3DObject* object, int update)
{
    if (!object || !object->shadow)
        return nullptr;
    if (update)
        object->shadow->Update();
    return object->shadow->worldCorners;
}
