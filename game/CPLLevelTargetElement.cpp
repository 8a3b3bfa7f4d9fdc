// CPLLevelTargetElement: a ring or the runway of the mission's sequence.

#include "game/CPLLevelTargetElement.h"

#include "engine/scene/CV3DObject.h"        // Required for: CV3DObject
#include "engine/scene/CV3DObjectManager.h" // Required for: g_3DObjectManager
#include "foundation/CVLog.h"               // Required for: g_EngineLog
#include "game/CPLLevelTarget.h"            // Required for: CPLLevelTarget
#include "game/CPLVehicle.h"                // Required for: CPLVehicle

CPLLevelTargetElement::CPLLevelTargetElement() = default;

CPLLevelTargetElement::~CPLLevelTargetElement() = default;

// Type and data are stored before the null check, so when 0 is returned the caller's Release finds
// a null pointer and frees or removes nothing. The owner is set only on success, which keeps a
// failed element out of CheckHit and OnObjectCollision.
int CPLLevelTargetElement::Init(UPLLevelTargetData newData, EPLLevelTargetType newType,
                                CPLLevelTarget* newOwner)
{
    type = newType;
    data = newData;
    if (type == LEVELTARGET_OBJECT)
    {
        if (!data.object)
        {
            g_EngineLog.Printf("FEHLER in %s: Object nicht initialisiert", "CPLLevelTargetElement::Init");
            return 0;
        }
        // From here on the object's collisions call OnObjectCollision with this element; Release
        // clears both fields before the object goes.
        data.object->collisionCallback = &CPLLevelTargetElement::OnObjectCollision;
        data.object->callbackData = this;
    }
    else if (type == LEVELTARGET_BOX)
    {
        if (!data.box)
        {
            g_EngineLog.Printf("FEHLER in %s: box nicht initialisiert", "CPLLevelTargetElement::Init");
            return 0;
        }
    }
    owner = newOwner;
    return 1;
}

void CPLLevelTargetElement::OnObjectCollision(void* userData)
{
    auto* element = static_cast<CPLLevelTargetElement*>(userData);
    if (!element || element->hit || !element->owner)
        return;
    // A ring touched out of turn is refused by the list. It stays shown and unhit, so touching it
    // again once its order is due still counts.
    if (!element->owner->OnElementReached(element))
        return;
    // The ring is hidden only after the list has counted it, and hit keeps repeated collisions
    // from counting it twice.
    if (element->type == LEVELTARGET_OBJECT && element->data.object)
        element->data.object->show = 0;
    element->hit = 1;
}

int CPLLevelTargetElement::CheckHit(CPLVehicle* vehicle)
{
    if (!owner || owner->CurrentOrder() != order)
        return 0;
    if (hit)
        return 1;
    // Object targets are reached only through the collision callback, never here.
    if (type != LEVELTARGET_BOX || !data.box)
        return 0;
    // The vehicle must stand almost still: a speed of 0.4 or -0.5 passes, 0.6 does not.
    if (!vehicle || vehicle->speed > 0.5f || vehicle->speed < -0.5f)
        return 0;
    const CV3DObject* object = vehicle->Get3DObject();
    if (!object || !object->worldBox || !SOBBIntersect(object->worldBox, data.box))
        return 0;
    // hit is set before the list is told. OnElementReached may end the sequence, and the list's
    // Update loop stops on done.
    hit = 1;
    owner->OnElementReached(this);
    return 1;
}

void CPLLevelTargetElement::Reset()
{
    hit = 0;
    if (type == LEVELTARGET_OBJECT && data.object)
        data.object->show = 1;
}

math::Vector3* CPLLevelTargetElement::GetPosition(math::Vector3* out)
{
    if (!out)
        return out;
    if (type == LEVELTARGET_OBJECT && data.object && data.object->worldMatrix)
    {
        // Rows _41, _42 and _43 are the world matrix's translation, the object's position.
        const math::Matrix& m = *data.object->worldMatrix;
        *out = math::Vector3(m._41, m._42, m._43);
    }
    else if (type == LEVELTARGET_BOX && data.box)
        *out = data.box->center;
    else
        *out = math::Vector3(0, 0, 0);
    return out;
}

void CPLLevelTargetElement::Release()
{
    if (type == LEVELTARGET_OBJECT && data.object)
    {
        // Unhooked first: an object the manager does not hold is not deleted and would call a
        // deleted element.
        data.object->collisionCallback = nullptr;
        data.object->callbackData = nullptr;
        g_3DObjectManager.Remove3DObject(data.object);
    }
    else if (type == LEVELTARGET_BOX)
        delete data.box;
    // This also nulls the box pointer, since both share the union. A second Release then deletes a
    // null pointer and removes nothing.
    data.object = nullptr;
}
