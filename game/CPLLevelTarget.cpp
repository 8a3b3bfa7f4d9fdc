// CPLLevelTarget: the mission's targets, their groups by order and the due group.

#include "game/CPLLevelTarget.h"

#include "engine/scene/CV3DObjectManager.h" // Required for: g_3DObjectManager
#include "foundation/CVLog.h"               // Required for: g_EngineLog
#include "game/CPLMission.h"                // Required for: CPLMission

#include <cstdio> // Required for: std::snprintf

const SOBB CPLLevelTarget::kRunwayBox = {
    {math::Vector3(1, 0, 0), math::Vector3(0, 1, 0), math::Vector3(0, 0, 1)},
    math::Vector3(15867.5f, 388.0f, 12571.0f),
    math::Vector3(545.5f, 10.0f, 27.0f)};

CPLLevelTarget::CPLLevelTarget() = default;

CPLLevelTarget::~CPLLevelTarget() = default;

void CPLLevelTarget::Init(CPLMission* owner)
{
    mission = owner;
    for (int i = 0; i < kRingCount; ++i)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "ring%02d", i + 1);
        AddLevelTarget(name, nullptr, LEVELTARGET_OBJECT, i);
    }
    AddLevelTarget(nullptr, &kRunwayBox, LEVELTARGET_BOX, kRunwayOrder);
}

CPLLevelTargetElement* CPLLevelTarget::AddLevelTarget(const char* name, const SOBB* box,
                                                      EPLLevelTargetType type, int order)
{
    auto* element = new CPLLevelTargetElement;
    UPLLevelTargetData data{nullptr};
    if (type == LEVELTARGET_BOX)
        data.box = box ? new SOBB(*box) : nullptr;
    else if (type == LEVELTARGET_OBJECT)
    {
        data.object = name ? g_3DObjectManager.GetObject(name) : nullptr;
        // A 3D object carries one collision callback and is removed from the world once, by the
        // element that holds it: a second element of the same object is refused.
        for (int i = 0; data.object && i < elements.count; ++i)
        {
            const CPLLevelTargetElement* held = elements.data[i];
            if (held->type == LEVELTARGET_OBJECT && held->data.object == data.object)
            {
                g_EngineLog.Printf(
                    "WARNUNG in %s: Objekt '%s' ist schon ein Ziel, Reihenfolge %i wird übersprungen",
                    "CPLLevelTarget::AddLevelTarget", name, order);
                delete element;
                return nullptr;
            }
        }
    }
    else
    {
        g_EngineLog.Printf("FEHLER in %s: unbekannter typ %i", "CPLLevelTarget::AddLevelTarget",
                           static_cast<int>(type));
        delete element;
        return nullptr;
    }
    if (!element->Init(data, type, this))
    {
        // Which target the level lacks, so a missing ring can be found; the rest still plays.
        if (type == LEVELTARGET_OBJECT)
            g_EngineLog.Printf("WARNUNG in %s: Ziel '%s' fehlt im Level, Reihenfolge %i wird übersprungen",
                               "CPLLevelTarget::AddLevelTarget", name ? name : "", order);
        element->Release();
        delete element;
        return nullptr;
    }
    DynArrayInsertBefore(elements.data, elements.count, elements.count, element);
    ++elements.count;
    element->order = order;
    AddGroupOrder(order);
    return element;
}

void CPLLevelTarget::AddGroupOrder(int order)
{
    for (int i = 0; i < groups.count; ++i)
    {
        SLevelTargetGroup& group = groups.data[i];
        if (group.order == order)
        {
            ++group.count;
            group.remaining = group.count;
            return;
        }
        if (group.order > order)
        {
            DynArrayInsertBefore(groups.data, groups.count, i, SLevelTargetGroup{order, 1, 1});
            ++groups.count;
            return;
        }
    }
    DynArrayInsertBefore(groups.data, groups.count, groups.count, SLevelTargetGroup{order, 1, 1});
    ++groups.count;
}

void CPLLevelTarget::Update()
{
    if (done)
        return;
    CPLVehicle* player = mission ? mission->player : nullptr;
    // By index and re-checked: reaching the last target ends the sequence inside the loop.
    for (int i = 0; i < elements.count && !done; ++i)
        elements.data[i]->CheckHit(player);
}

int CPLLevelTarget::CurrentOrder() const
{
    if (currentGroup < 0 || currentGroup >= groups.count)
        return -1;
    return groups.data[currentGroup].order;
}

int CPLLevelTarget::OnElementReached(CPLLevelTargetElement* element)
{
    if (done || !element || currentGroup < 0 || currentGroup >= groups.count ||
        element->order != groups.data[currentGroup].order)
        return 0;
    if (mission)
        mission->OnTargetReached(element);
    SLevelTargetGroup& group = groups.data[currentGroup];
    --group.remaining;
    if (group.remaining > 0)
        return 1;
    ++currentGroup;
    if (currentGroup >= groups.count)
    {
        if (mission)
            mission->OnAllTargetsDone();
        done = 1;
    }
    return 1;
}

math::Vector3* CPLLevelTarget::GetCurrentTargetPosition(math::Vector3* out)
{
    // The first element of the due order not yet reached. With one element per order added in
    // ascending order (the game's targets), that is the element at the index of the due group,
    // also when a ring is missing, since its element and its group are both left out.
    const int due = done ? -1 : CurrentOrder();
    if (!out || due < 0)
        return nullptr;
    for (int i = 0; i < elements.count; ++i)
    {
        CPLLevelTargetElement* element = elements.data[i];
        if (element->order == due && !element->hit)
            return element->GetPosition(out);
    }
    return nullptr;
}

void CPLLevelTarget::Reset()
{
    for (int i = 0; i < elements.count; ++i)
        elements.data[i]->Reset();
    done = 0;
    for (int i = 0; i < groups.count; ++i)
        groups.data[i].remaining = groups.data[i].count;
    currentGroup = 0;
}

void CPLLevelTarget::Clear()
{
    for (int i = 0; i < elements.count; ++i)
    {
        elements.data[i]->Release();
        delete elements.data[i];
    }
    delete[] elements.data;
    elements.data = nullptr;
    elements.count = 0;
    done = 0;
    mission = nullptr;
}
