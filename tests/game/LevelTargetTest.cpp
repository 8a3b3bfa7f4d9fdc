// The level targets: the rings in their order through the collision callbacks, the runway at rest,
// the groups by order, reset, a missing ring, refused kinds and boxes, the position of the due
// target, and the rings met through the world tree's collision pass.

#include "tests/game/MissionFixture.h"

#include "engine/world/CVWorldTree.h"

#include <vector>

namespace game_test
{
namespace
{

// One parameterised case. Its steps are fed in order, one `Update` after each. The three expected
// fields are then checked against the due group, `IsDone()`, the mission state and every ring's
// `show` and `hit` flags.
struct SequenceCase
{
    // Turned into the test name by the generator below. Two names that differ only in punctuation
    // or spaces would give the same test name.
    const char* name;
    // "1".."7": the ring's callback; "R<speed>": the plane at that speed on the runway; "O<speed>":
    // beside it. Each step is one frame of the mission's target update.
    std::vector<std::string> steps;
    // From the cases, 0 to 6 means a ring is still due, 7 means only the runway is due, and 8
    // means all eight one-element groups are behind.
    int group; // the due group afterwards
    // Also the expected `hit` of the runway element, and it picks the expected mission state:
    // FULFILLED when 1, INTRO when 0.
    int done;
    // Each digit marks a ring that must end with `show` 0 and `hit` 1. Every ring not listed must
    // end shown and unhit, so "" means all seven stay shown.
    const char* hidden; // the rings hidden afterwards, as digits
};

// The seven ring callbacks in the order they are due.
const std::vector<std::string> kAllRings = {"1", "2", "3", "4", "5", "6", "7"};

// Appends `more` to the seven rings. For example, AllRingsThen({"R0"}) gives the eight steps
// "1".."7", "R0".
std::vector<std::string> AllRingsThen(std::vector<std::string> more)
{
    std::vector<std::string> steps = kAllRings;
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// The runway counts at speed 0.5 or -0.5 and not at 0.6, so the sign is ignored. The rolling case
// completes only on its third runway frame. At rest on the runway before ring07 leaves group 6
// due, because the runway is not yet its turn.
const SequenceCase kSequences[] = {
    {"in order, then stopped on the runway", AllRingsThen({"R0"}), 8, 1, "1234567"},
    {"ring02 before ring01 is ignored", {"2"}, 0, 0, ""},
    {"ring02 counts once ring01 is done", {"2", "1", "2"}, 2, 0, "12"},
    {"a ring met twice counts once", {"1", "1", "2"}, 2, 0, "12"},
    {"the runway at 0.6 counts nothing", AllRingsThen({"R0.6"}), 7, 0, "1234567"},
    {"the runway at 0.5 completes", AllRingsThen({"R0.5"}), 8, 1, "1234567"},
    {"the runway at -0.5 completes", AllRingsThen({"R-0.5"}), 8, 1, "1234567"},
    {"the runway at rest before the seventh ring", {"1", "2", "3", "4", "5", "6", "R0"}, 6, 0, "123456"},
    {"at rest beside the runway", AllRingsThen({"O0"}), 7, 0, "1234567"},
    {"rolling onto the runway, then stopping", AllRingsThen({"R3", "R0.6", "R0.2"}), 8, 1, "1234567"},
};

class LevelTargetSequence : public TargetTest, public ::testing::WithParamInterface<SequenceCase>
{
};

TEST_P(LevelTargetSequence, ReachesTheTargetsInOrder)
{
    const SequenceCase& c = GetParam();
    // `Reset` after `Init` gives every case the same start: all rings shown, nothing hit, group 0
    // due.
    mission.targets.Init(&mission);
    mission.targets.Reset();
    ASSERT_EQ(mission.targets.elements.count, 8);
    ASSERT_EQ(mission.targets.groups.count, 8);
    for (const std::string& step : c.steps)
    {
        // Runway steps only place the plane. The target is counted by the `Update` at the end of
        // the loop body, not by a callback.
        if (step[0] == 'R' || step[0] == 'O')
        {
            // 'O' moves the plane 100 units in z from the runway point, which is enough to be
            // beside the runway in the "beside" case.
            const math::Vector3 at = OnRunway() + math::Vector3(0, 0, step[0] == 'O' ? 100.0f : 0.0f);
            // The speed is the text after the letter. For example, "R-0.5" gives -0.5 and "R3"
            // gives 3.
            PlacePlane(at, std::stof(step.substr(1)));
        }
        else
        {
            // Moving the plane off the runway before a ring step keeps the runway from counting in
            // that same `Update`. Only the ring's callback then decides.
            PlacePlane({0, 0, 0}, 0); // far from the runway
            // Stops this case if `Hit` fails fatally, so a missing ring cannot cascade into
            // misleading checks.
            ASSERT_NO_FATAL_FAILURE(Hit(std::stoi(step)));
        }
        mission.targets.Update();
    }
    EXPECT_EQ(mission.targets.currentGroup, c.group);
    EXPECT_EQ(mission.targets.IsDone(), c.done);
    EXPECT_EQ(mission.state, c.done ? CPLMission::STATE_FULFILLED : CPLMission::STATE_INTRO);
    for (int i = 0; i < CPLLevelTarget::kRingCount; ++i)
    {
        // Index `i` maps to the digit '1'+i, so `rings[0]` is checked against '1'.
        const bool hidden = std::string(c.hidden).find(static_cast<char>('1' + i)) != std::string::npos;
        EXPECT_EQ(rings[i]->show, hidden ? 0 : 1) << "ring " << i + 1;
        EXPECT_EQ(mission.targets.elements.data[i]->hit, hidden ? 1 : 0) << "ring " << i + 1;
    }
    // Element 7 is the runway box. It is hit only when the whole sequence is done.
    EXPECT_EQ(mission.targets.elements.data[7]->hit, c.done);
}

// gtest accepts only letters, digits and underscores in names, so every other character becomes
// '_'. The cast to unsigned char keeps `isalnum` defined for non-ASCII bytes.
INSTANTIATE_TEST_SUITE_P(Cases, LevelTargetSequence, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<SequenceCase>& info)
                         {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

using LevelTargets = TargetTest;

// `Init` builds seven object elements for the rings and one box element for the runway, each in
// its own group of order i. Each ring's `callbackData` points back at its element so its collision
// callback can find it.
TEST_F(LevelTargets, InitMakesSevenRingsAndTheRunwayInTheirOrder)
{
    mission.targets.Init(&mission);
    ASSERT_EQ(mission.targets.elements.count, 8);
    for (int i = 0; i < 8; ++i)
    {
        const CPLLevelTargetElement* element = mission.targets.elements.data[i];
        EXPECT_EQ(element->order, i);
        EXPECT_EQ(element->owner, &mission.targets);
        EXPECT_EQ(element->type, i < 7 ? LEVELTARGET_OBJECT : LEVELTARGET_BOX);
        const SLevelTargetGroup& group = mission.targets.groups.data[i];
        EXPECT_EQ(group.order, i);
        EXPECT_EQ(group.count, 1);
        EXPECT_EQ(group.remaining, 1);
    }
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(mission.targets.elements.data[i]->data.object, rings[i]);
        EXPECT_EQ(rings[i]->callbackData, mission.targets.elements.data[i]);
    }
    const SOBB* box = mission.targets.elements.data[7]->data.box;
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box, &CPLLevelTarget::kRunwayBox); // a copy of its own
    EXPECT_EQ(box->center, math::Vector3(15867.5f, 388.0f, 12571.0f));
    EXPECT_EQ(box->halfExtents, math::Vector3(545.5f, 10.0f, 27.0f));
    EXPECT_EQ(box->axes[1], math::Vector3(0, 1, 0));
}

// Groups are kept sorted by order. A repeated order raises the count and remaining of its group
// instead of adding one, so 5, 2, 5, 9 give {2,1,1}, {5,2,2}, {9,1,1}.
TEST_F(LevelTargets, GroupsStaySortedByOrderAndCountTheirElements)
{
    for (int order : {5, 2, 5, 9})
        mission.targets.AddGroupOrder(order);
    ASSERT_EQ(mission.targets.groups.count, 3);
    const SLevelTargetGroup expected[] = {{2, 1, 1}, {5, 2, 2}, {9, 1, 1}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(mission.targets.groups.data[i].order, expected[i].order);
        EXPECT_EQ(mission.targets.groups.data[i].count, expected[i].count);
        EXPECT_EQ(mission.targets.groups.data[i].remaining, expected[i].remaining);
    }
}

// Two elements of order 0 share one group of count 2. The group advances only when both are
// reached, in either order, and the due position is the member still unreached.
TEST_F(LevelTargets, TwoElementsOfOneOrderAreBothDueBeforeTheNext)
{
    CPLLevelTarget& targets = mission.targets;
    // Set by hand because `Init` is not called here. Reaching the end then has a mission whose
    // state can become FULFILLED.
    targets.mission = &mission;
    ASSERT_NE(targets.AddLevelTarget("ring01", nullptr, LEVELTARGET_OBJECT, 0), nullptr);
    ASSERT_NE(targets.AddLevelTarget("ring02", nullptr, LEVELTARGET_OBJECT, 0), nullptr);
    ASSERT_NE(targets.AddLevelTarget("ring03", nullptr, LEVELTARGET_OBJECT, 1), nullptr);
    ASSERT_EQ(targets.groups.count, 2);

    math::Vector3 due;
    ASSERT_NE(targets.GetCurrentTargetPosition(&due), nullptr);
    EXPECT_EQ(due, rings[0]->position);
    Hit(2); // the second of the pair first
    EXPECT_EQ(rings[1]->show, 0);
    EXPECT_EQ(targets.currentGroup, 0);
    ASSERT_NE(targets.GetCurrentTargetPosition(&due), nullptr);
    EXPECT_EQ(due, rings[0]->position); // the one of the pair still to be reached
    Hit(3);                             // not yet due
    EXPECT_EQ(rings[2]->show, 1);
    Hit(1);
    EXPECT_EQ(targets.currentGroup, 1);
    ASSERT_NE(targets.GetCurrentTargetPosition(&due), nullptr);
    EXPECT_EQ(due, rings[2]->position);
    Hit(3);
    EXPECT_EQ(targets.IsDone(), 1);
    EXPECT_EQ(targets.GetCurrentTargetPosition(&due), nullptr); // nothing due after the end
    EXPECT_EQ(mission.state, CPLMission::STATE_FULFILLED);
}

TEST_F(LevelTargets, ResetAfterAFinishedFlightStartsAgainWithEveryRingShown)
{
    mission.targets.Init(&mission);
    for (int ring = 1; ring <= 7; ++ring)
        Hit(ring);
    PlacePlane(OnRunway(), 0);
    mission.targets.Update();
    ASSERT_EQ(mission.targets.IsDone(), 1);
    // After the end, neither a ring nor the runway counts again.
    mission.targets.elements.data[0]->hit = 0;
    Hit(1);
    EXPECT_EQ(mission.targets.currentGroup, 8);

    // `Reset` clears every `hit`, refills every group's remaining and shows the rings again. After
    // it, ring01 moves the sequence to group 1 as on a first flight.
    mission.targets.Reset();
    EXPECT_EQ(mission.targets.IsDone(), 0);
    EXPECT_EQ(mission.targets.currentGroup, 0);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(mission.targets.elements.data[i]->hit, 0);
        EXPECT_EQ(mission.targets.groups.data[i].remaining, 1);
    }
    for (CV3DObject* ring : rings)
        EXPECT_EQ(ring->show, 1);
    Hit(1);
    EXPECT_EQ(mission.targets.currentGroup, 1);
}

TEST_F(LevelTargets, AMissingRingIsNamedAndTheSequenceSkipsItsOrder)
{
    // With ring03 gone from the world its element fails to initialise, so orders 0, 1, 3..7
    // remain. Once rings 1 and 2 are reached, order 3 is due.
    g_3DObjectManager.Remove3DObject(rings[2]);
    rings[2] = nullptr;
    mission.targets.Init(&mission);
    EXPECT_EQ(CountLog("FEHLER in CPLLevelTargetElement::Init: Object nicht initialisiert"), 1);
    EXPECT_EQ(CountLog("WARNUNG in CPLLevelTarget::AddLevelTarget: Ziel 'ring03' fehlt im Level"), 1);
    ASSERT_EQ(mission.targets.elements.count, 7);
    ASSERT_EQ(mission.targets.groups.count, 7);
    Hit(1);
    Hit(2);
    EXPECT_EQ(mission.targets.CurrentOrder(), 3); // ring04's
    math::Vector3 due;
    ASSERT_NE(mission.targets.GetCurrentTargetPosition(&due), nullptr);
    EXPECT_EQ(due, rings[3]->position);
    for (int ring : {4, 5, 6, 7})
        Hit(ring);
    PlacePlane(OnRunway(), 0);
    mission.targets.Update();
    EXPECT_EQ(mission.targets.IsDone(), 1);
    EXPECT_EQ(mission.state, CPLMission::STATE_FULFILLED);
}

TEST_F(LevelTargets, AnUnknownKindOrANullBoxAddsNothing)
{
    const SOBB box = CPLLevelTarget::kRunwayBox;
    // An unknown kind is refused with its number in the log. A box kind with a null box fails the
    // element's `Init`. Neither leaves an element, a group or ring01's collision callback behind.
    EXPECT_EQ(mission.targets.AddLevelTarget("ring01", &box, static_cast<EPLLevelTargetType>(5), 0), nullptr);
    EXPECT_EQ(CountLog("FEHLER in CPLLevelTarget::AddLevelTarget: unbekannter typ 5"), 1);
    EXPECT_EQ(mission.targets.AddLevelTarget(nullptr, nullptr, LEVELTARGET_BOX, 1), nullptr);
    EXPECT_EQ(CountLog("FEHLER in CPLLevelTargetElement::Init: box nicht initialisiert"), 1);
    EXPECT_EQ(mission.targets.elements.count, 0);
    EXPECT_EQ(mission.targets.groups.count, 0);
    EXPECT_EQ(rings[0]->collisionCallback, nullptr);
    // With nothing to reach, nothing is due and nothing is indexed.
    math::Vector3 due(1, 2, 3);
    EXPECT_EQ(mission.targets.GetCurrentTargetPosition(&due), nullptr);
    EXPECT_EQ(due, math::Vector3(1, 2, 3));
    EXPECT_EQ(mission.targets.CurrentOrder(), -1);
    mission.targets.Update();
    // An element that was never added to the list is not counted, even with its owner set.
    CPLLevelTargetElement stray;
    stray.owner = &mission.targets;
    EXPECT_EQ(mission.targets.OnElementReached(&stray), 0);
}

// One ring named twice (also in other letter case) is one target: the second is refused, so the
// ring keeps its one element as its collision callback's data and leaves the world once.
TEST_F(LevelTargets, TheSameRingAddedTwiceIsOneTarget)
{
    // The name match ignores letter case. Each refused add logs the spelling it was given, and the
    // order 3 of the second add creates no group.
    CPLLevelTargetElement* first = mission.targets.AddLevelTarget("ring01", nullptr, LEVELTARGET_OBJECT, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(mission.targets.AddLevelTarget("ring01", nullptr, LEVELTARGET_OBJECT, 3), nullptr);
    EXPECT_EQ(mission.targets.AddLevelTarget("RING01", nullptr, LEVELTARGET_OBJECT, 0), nullptr);
    EXPECT_EQ(CountLog("WARNUNG in CPLLevelTarget::AddLevelTarget: Objekt 'ring01' ist schon ein Ziel"), 1);
    EXPECT_EQ(CountLog("WARNUNG in CPLLevelTarget::AddLevelTarget: Objekt 'RING01' ist schon ein Ziel"), 1);
    EXPECT_EQ(mission.targets.elements.count, 1);
    ASSERT_EQ(mission.targets.groups.count, 1);
    EXPECT_EQ(mission.targets.groups.data[0].count, 1);
    EXPECT_EQ(rings[0]->callbackData, first);
    EXPECT_EQ(rings[0]->show, 1);
    const int before = g_3DObjectManager.objects.count;
    // The count drop of exactly one shows the ring left the manager once.
    mission.targets.Clear(); // released once: no write into a freed ring
    EXPECT_EQ(g_3DObjectManager.objects.count, before - 1);
    EXPECT_EQ(g_3DObjectManager.GetObject("ring01"), nullptr);
}

TEST_F(LevelTargets, ClearTakesTheRingsOutOfTheWorld)
{
    // `Clear` removes all seven rings from the object manager, empties the elements and detaches
    // the mission.
    mission.targets.Init(&mission);
    const int before = g_3DObjectManager.objects.count;
    mission.targets.Clear();
    EXPECT_EQ(g_3DObjectManager.objects.count, before - 7);
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(g_3DObjectManager.GetObject(RingName(i).c_str()), nullptr);
    EXPECT_EQ(mission.targets.elements.count, 0);
    EXPECT_EQ(mission.targets.mission, nullptr);
}

// The rings met by the world tree's collision pass: the plane flies through ring01's opening,
// then past ring02 and through ring03 (out of turn), then back through ring02.
TEST_F(LevelTargets, TheCollisionPassCountsTheRingsTheMovingPlaneMeets)
{
    mission.targets.Init(&mission);
    mission.targets.Reset();
    CVWorldTree tree;
    std::vector<CVSceneObject*> objects;
    for (CV3DObject* ring : rings)
        objects.push_back(ring);
    objects.push_back(player);
    // The bounds enclose the whole flight path used below, from x 0 to 300 and z 500 to 3000.
    tree.Build({-2000, -500, -500, 2000, 500, 8000}, 3, static_cast<int>(objects.size()), 0.0f);
    tree.AddObjects(objects.data(), static_cast<int>(objects.size()));

    // Each call is one frame. Position, world matrix and world box are updated before
    // `UpdateDynamic` so the tree and the collision pass see the plane at its new place.
    // `ResetFrameState` then clears the frame's state before the next move.
    const auto flyTo = [&](math::Vector3 at)
    {
        plane.position = at;
        math::MatrixTranslation(player->worldMatrix, at.x, at.y, at.z);
        if (CVTriangleTree* t = player->mesh->GetTriangleTree())
            t->box->TransformInto(player->worldBox, *player->worldMatrix);
        tree.UpdateDynamic();
        tree.Collide();
        player->ResetFrameState();
    };
    // A first frame in front of ring01, so the next move is a new meeting inside its opening.
    flyTo({0, 0, 500});
    flyTo({0, 0, 1000}); // in ring01's opening
    EXPECT_EQ(rings[0]->show, 0);
    EXPECT_EQ(mission.targets.currentGroup, 1);
    // At x 300 the plane passes beside ring02 without meeting it, so ring02 stays shown.
    flyTo({300, 0, 2000}); // past ring02, beside it
    EXPECT_EQ(rings[1]->show, 1);
    // ring03 is met while ring02 is due, so it stays shown and the group stays 1.
    flyTo({0, 0, 3000}); // ring03 before ring02
    EXPECT_EQ(rings[2]->show, 1);
    EXPECT_EQ(mission.targets.currentGroup, 1);
    // Now due, ring02 counts when met and the sequence moves to group 2.
    flyTo({0, 0, 2000});
    EXPECT_EQ(rings[1]->show, 0);
    EXPECT_EQ(mission.targets.currentGroup, 2);
}

} // namespace
} // namespace game_test
