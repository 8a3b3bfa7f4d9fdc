#pragma once
// CPLLevelTarget: the mission's targets in their order. The elements are grouped by order number;
// the group at currentGroup is due, and the next one becomes due once all its elements are
// reached. A target reached out of turn is refused and stays as it was. Reaching the last group
// tells the mission that everything is done.

#include "engine/collision/SOBB.h"      // Required for: SOBB
#include "foundation/TDynArray.h"       // Required for: TDynArray
#include "game/CPLLevelTargetElement.h" // Required for: CPLLevelTargetElement, EPLLevelTargetType
#include "game/CPLObject.h"             // Required for: CPLObject
#include "platform/math/Math.h"         // Required for: math::Vector3

#include <cstdint> // Required for: int32_t

class CPLMission;

// The elements of one order number.
struct SLevelTargetGroup
{
    int32_t order;
    int32_t count;     // elements with this order
    int32_t remaining; // of them still to be reached
};

class CPLLevelTarget : public CPLObject
{
public:
    static constexpr int kRingCount = 7;
    static constexpr int kRunwayOrder = 7;
    static const SOBB kRunwayBox; // axis-aligned, around the runway's surface

    CPLLevelTarget();
    ~CPLLevelTarget() override; // frees the lists' blocks; Clear deletes the elements
    CPLLevelTarget(const CPLLevelTarget&) = delete;
    CPLLevelTarget& operator=(const CPLLevelTarget&) = delete;

    // The rings "ring01" .. "ring07" (orders 0 .. 6) and the runway box (order 7). A ring the level
    // lacks is logged and left out; the sequence then skips its order.
    void Init(CPLMission* owner);
    // A new element of that kind and order; null (logged) for an unknown kind, a missing object or
    // a null box.
    CPLLevelTargetElement* AddLevelTarget(const char* name, const SOBB* box, EPLLevelTargetType type,
                                          int order);
    void AddGroupOrder(int order);
    // The runway test of every element with the mission's player; nothing once done.
    void Update();
    // 1 when the element was due and is now counted; 0 (nothing changes) otherwise.
    int OnElementReached(CPLLevelTargetElement* element);
    // The position of the due target; null (out untouched) when none is due.
    math::Vector3* GetCurrentTargetPosition(math::Vector3* out);
    int IsDone() { return done; }
    // The order of the due group, or -1 when there is none.
    int CurrentOrder() const;
    void Reset(); // everything unreached, the first group due
    // Releases and deletes every element (the rings leave the world); groups stay.
    void Clear();

    TDynArray<CPLLevelTargetElement*> elements; // owned, in the order they were added
    TDynArray<SLevelTargetGroup> groups;        // ascending order
    int currentGroup = 0;                       // index into groups of the due group
    int done = 0;                               // 1 when every group is reached
    CPLMission* mission = nullptr;              // not owned
};
