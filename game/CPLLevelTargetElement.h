#pragma once
// CPLLevelTargetElement: one target of the mission's sequence. An object target is a named 3D
// object of the level (a ring), reached when the collision pass reports the plane touching it; a
// box target is an oriented box (the runway), reached when the player's vehicle stands still in
// it. The element tells its list, which decides whether the target is due.

#include "engine/collision/SOBB.h" // Required for: SOBB
#include "game/CPLObject.h"        // Required for: CPLObject
#include "platform/math/Math.h"    // Required for: math::Vector3

class CV3DObject;
class CPLLevelTarget;
class CPLVehicle;

enum EPLLevelTargetType : int
{
    LEVELTARGET_OBJECT = 1, // a named 3D object
    LEVELTARGET_BOX = 2     // an oriented box
};

union UPLLevelTargetData
{
    CV3DObject* object; // the 3D-object manager's until the element releases it
    SOBB* box;          // a heap copy the element owns
};

class CPLLevelTargetElement : public CPLObject
{
public:
    CPLLevelTargetElement();
    ~CPLLevelTargetElement() override;
    CPLLevelTargetElement(const CPLLevelTargetElement&) = delete;
    CPLLevelTargetElement& operator=(const CPLLevelTargetElement&) = delete;

    // Stores kind and data; an object target hooks its collision callback. 0 (logged) for a null
    // object or box.
    int Init(UPLLevelTargetData newData, EPLLevelTargetType newType, CPLLevelTarget* newOwner);
    // The 3D object's collision callback; userData is the element.
    static void OnObjectCollision(void* userData);
    // 1 when this element is reached (now or before) and due; only a box target can be reached
    // here: the vehicle stands still (|speed| <= 0.5) and its box overlaps the target box.
    int CheckHit(CPLVehicle* vehicle);
    void Reset(); // unreached; an object target is shown again
    // An object's world position, a box's centre, (0, 0, 0) for anything else.
    math::Vector3* GetPosition(math::Vector3* out);
    // An object target removes (and so deletes) its 3D object; a box target frees its box.
    void Release();

    EPLLevelTargetType type = static_cast<EPLLevelTargetType>(0);
    UPLLevelTargetData data{nullptr};
    int hit = 0;                     // 1 once reached
    int order = 0;                   // elements of the lowest order are due first
    CPLLevelTarget* owner = nullptr; // not owned
};
