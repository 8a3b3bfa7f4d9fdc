// The world tree with stand-in scene objects: the cells and the depth-first leaves array, the
// sorting of static and moving objects (the split height, leaf boundaries, the tree's own box),
// the collision pass's pairs and callback order, and the visibility pass against a box-shaped
// view frustum.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/collision/CVOrientedBox.h"
#include "engine/core/CVCamera.h"
#include "engine/scene/CVSceneObject.h"
#include "engine/world/CVWorldTree.h"
#include "engine/world/SObjectList.h"
#include "foundation/CVLog.h"
#include "tests/support/EngineFixture.h"

namespace
{

std::vector<std::string> g_events; // collision tests and callbacks, in the order they happened

// A scene object that records what the tree asks of it.
class Probe : public CVSceneObject
{
public:
    Probe(std::string newName, int staticFlag, math::Vector3 lo, math::Vector3 hi) : name(std::move(newName))
    {
        SetStatic(staticFlag);
        Place(lo, hi);
        collisionCallback = [](void* data) { g_events.push_back("cb " + static_cast<Probe*>(data)->name); };
        callbackData = this;
    }

    void Place(math::Vector3 lo, math::Vector3 hi) { *worldBox = CVOrientedBox(lo, hi).localBox; }

    void SetVisible() override
    {
        CVSceneObject::SetVisible();
        ++visibleCalls;
    }

    int Collide(CVSceneObject* other) override
    {
        g_events.push_back("test " + name + "/" + static_cast<Probe*>(other)->name);
        return touches;
    }

    std::string name;
    int touches = 1;
    int visibleCalls = 0;
};

// The frustum of exactly the box lo..hi: a plane per face, normals pointing out.
void SetBoxFrustum(math::Vector3 lo, math::Vector3 hi)
{
    g_pCamera->frustum[0] = {lo.x, {-1, 0, 0}};
    g_pCamera->frustum[1] = {-hi.x, {1, 0, 0}};
    g_pCamera->frustum[2] = {-hi.y, {0, 1, 0}};
    g_pCamera->frustum[3] = {lo.y, {0, -1, 0}};
    g_pCamera->frustum[4] = {-hi.z, {0, 0, 1}};
    g_pCamera->frustum[5] = {lo.z, {0, 0, -1}};
}

class WorldTree : public test_support::EngineFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenFolderAndLog("pelora_worldtree_"));
        g_events.clear();
        SetBoxFrustum({-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f});
    }
    void TearDown() override { CloseFolderAndLog(); }

    // The tree over x, z 0..100 and y 0..30, split at 10, with the probes added.
    static void Make(CVWorldTree& tree, int depth, std::vector<Probe*> probes, int capacity = 8)
    {
        tree.Build({0, 0, 0, 100, 30, 100}, depth, capacity, 10.0f);
        std::vector<CVSceneObject*> objects(probes.begin(), probes.end());
        tree.AddObjects(objects.data(), static_cast<int>(objects.size()));
    }

    static int Tests(const std::string& pair)
    {
        int n = 0;
        for (const std::string& e : g_events)
            n += e == "test " + pair ? 1 : 0;
        return n;
    }
};

TEST_F(WorldTree, LeavesAreListedDepthFirstLowerRootFirst)
{
    struct Case
    {
        int depth;
        int leaves;
    };
    for (const Case c : {Case{1, 2}, Case{2, 8}, Case{3, 32}})
    {
        CVWorldTree tree;
        tree.Build({0, 0, 0, 100, 30, 100}, c.depth, 4, 10.0f);
        ASSERT_EQ(tree.leaves.count, c.leaves) << "depth " << c.depth;
        for (int i = 0; i < c.leaves; ++i)
        {
            const SWorldBounds& b = tree.leaves.data[i]->bounds;
            const bool lower = i < c.leaves / 2;
            EXPECT_EQ(b[1], lower ? 0.0f : 10.0f) << "depth " << c.depth << " leaf " << i;
            EXPECT_EQ(b[4], lower ? 10.0f : 30.0f) << "depth " << c.depth << " leaf " << i;
        }
        // One moving list per cell plus the tree's inside and outside lists.
        const int cells = c.depth == 1 ? 2 : (c.depth == 2 ? 10 : 42);
        EXPECT_EQ(tree.movingLists.count, cells + 2);
    }

    // Depth 3: child order 0 (-x, +z), 1 (+x, +z), 2 (-x, -z), 3 (+x, -z) at both levels.
    CVWorldTree tree;
    tree.Build({0, 0, 0, 100, 30, 100}, 3, 4, 10.0f);
    const float expected[][4] = {// min x, max x, min z, max z of the leaves 0 .. 5
                                 {0, 25, 75, 100}, {25, 50, 75, 100}, {0, 25, 50, 75},
                                 {25, 50, 50, 75}, {50, 75, 75, 100}, {75, 100, 75, 100}};
    for (int i = 0; i < 6; ++i)
    {
        const SWorldBounds& b = tree.leaves.data[i]->bounds;
        EXPECT_EQ(b[0], expected[i][0]) << "leaf " << i;
        EXPECT_EQ(b[3], expected[i][1]) << "leaf " << i;
        EXPECT_EQ(b[2], expected[i][2]) << "leaf " << i;
        EXPECT_EQ(b[5], expected[i][3]) << "leaf " << i;
    }
    const SWorldBounds& last = tree.leaves.data[15]->bounds; // the lower root's last: +x, -z twice
    EXPECT_EQ(last[0], 75.0f);
    EXPECT_EQ(last[5], 25.0f);
}

TEST_F(WorldTree, TooDeepATreeIsCappedWithALogLine)
{
    struct Case
    {
        int depth, capacity;
        int usedDepth; // 0: not capped
    };
    // The default terrain's depth 8 stays; deeper ones, or ones whose cells with their moving
    // lists would not fit in memory, are cut.
    for (const Case c : {Case{8, 50, 0}, Case{40, 1, CVWorldTree::kMaxDepth}, Case{8, 100000, 4}})
    {
        const int before = CountLog("WARNUNG in CVWorldTree::Build(): Tiefe");
        CVWorldTree tree;
        tree.Build({0, 0, 0, 100, 30, 100}, c.depth, c.capacity, 10.0f);
        const int used = c.usedDepth ? c.usedDepth : c.depth;
        int leavesPerRoot = 1;
        for (int d = 1; d < used; ++d)
            leavesPerRoot *= 4;
        EXPECT_EQ(tree.leaves.count, 2 * leavesPerRoot) << c.depth << "/" << c.capacity;
        EXPECT_EQ(CountLog("WARNUNG in CVWorldTree::Build(): Tiefe " + std::to_string(c.depth) +
                           " ist zu groß, begrenzt auf " + std::to_string(used)),
                  c.usedDepth ? 1 : 0);
        EXPECT_EQ(CountLog("WARNUNG in CVWorldTree::Build(): Tiefe") - before, c.usedDepth ? 1 : 0);
    }
}

TEST_F(WorldTree, MovingObjectAcrossTheSplitMeetsStaticsOfBothRoots)
{
    Probe below("below", 1, {10, 1, 10}, {20, 5, 20});
    Probe above("above", 1, {10, 15, 10}, {20, 20, 20});
    Probe plane("plane", 0, {12, 8, 12}, {18, 12, 18});
    CVWorldTree tree;
    Make(tree, 1, {&below, &above, &plane});

    tree.Collide();
    EXPECT_EQ(g_events, (std::vector<std::string>{"test below/plane", "cb below", "cb plane",
                                                  "test above/plane", "cb above", "cb plane"}));
}

TEST_F(WorldTree, PairAcrossALeafBoundaryIsTestedOncePerSharedLeaf)
{
    // Both lie across x = 50 in the lower root of a depth-2 tree: two shared leaves.
    Probe wall("wall", 1, {45, 0, 60}, {55, 5, 70});
    Probe plane("plane", 0, {48, 1, 62}, {52, 3, 66});
    CVWorldTree tree;
    Make(tree, 2, {&wall, &plane});

    tree.Collide();
    EXPECT_EQ(Tests("wall/plane"), 2);
    EXPECT_EQ(g_events, (std::vector<std::string>{"test wall/plane", "cb wall", "cb plane", "test wall/plane",
                                                  "cb wall", "cb plane"}));

    // No contact reported: tests, but no callbacks.
    g_events.clear();
    wall.touches = 0;
    tree.Collide();
    EXPECT_EQ(g_events, (std::vector<std::string>{"test wall/plane", "test wall/plane"}));
}

TEST_F(WorldTree, CollisionModeTwoOnEitherSideSkipsThePair)
{
    struct Case
    {
        int staticMode, movingMode, tests;
    };
    for (const Case c : {Case{0, 0, 1}, Case{1, 1, 1}, Case{2, 0, 0}, Case{0, 2, 0}, Case{1, 2, 0}})
    {
        g_events.clear();
        Probe rock("rock", 1, {10, 1, 10}, {20, 5, 20});
        Probe plane("plane", 0, {12, 2, 12}, {18, 4, 18});
        rock.collisionMode = c.staticMode;
        plane.collisionMode = c.movingMode;
        CVWorldTree tree;
        Make(tree, 1, {&rock, &plane});
        tree.Collide();
        EXPECT_EQ(Tests("rock/plane"), c.tests) << c.staticMode << "/" << c.movingMode;
    }
}

TEST_F(WorldTree, MovingObjectsAreNeverPairedWithEachOther)
{
    Probe a("a", 0, {10, 1, 10}, {20, 5, 20});
    Probe b("b", 0, {12, 2, 12}, {18, 4, 18});
    Probe odd("odd", 5, {12, 2, 12}, {18, 4, 18}); // neither static nor moving: in no list
    CVWorldTree tree;
    Make(tree, 2, {&a, &b, &odd});
    tree.Collide();
    EXPECT_TRUE(g_events.empty());
    tree.UpdateVisibility();
    EXPECT_EQ(odd.visibleCalls, 0);
    EXPECT_EQ(tree.allMoving->count, 2);
}

TEST_F(WorldTree, ObjectsOutsideTheBoxAreAlwaysVisibleAndMeetOnlyEachOther)
{
    Probe inRock("inRock", 1, {10, 1, 10}, {20, 5, 20});
    Probe outRock("outRock", 1, {200, 1, 200}, {210, 5, 210});
    Probe outPlane("outPlane", 0, {202, 1, 202}, {208, 5, 208});
    Probe inPlane("inPlane", 0, {12, 1, 12}, {18, 5, 18});
    CVWorldTree tree;
    Make(tree, 2, {&inRock, &outRock, &outPlane, &inPlane});

    tree.Collide();
    EXPECT_EQ(Tests("inRock/inPlane"), 1);
    EXPECT_EQ(Tests("outRock/outPlane"), 1);
    EXPECT_EQ(Tests("inRock/outPlane") + Tests("outRock/inPlane"), 0);

    // A view of nothing at all: only the outside objects are marked.
    SetBoxFrustum({5000, 5000, 5000}, {5001, 5001, 5001});
    tree.UpdateVisibility();
    EXPECT_EQ(outRock.visibleCalls, 1);
    EXPECT_EQ(outPlane.visibleCalls, 1);
    EXPECT_EQ(inRock.visibleCalls + inPlane.visibleCalls, 0);
}

TEST_F(WorldTree, VisibilityMarksEachInsideObjectOnceWhenAllIsInView)
{
    Probe rock("rock", 1, {45, 0, 45}, {55, 20, 55}); // in many cells of both roots
    Probe plane("plane", 0, {40, 5, 40}, {60, 15, 60});
    CVWorldTree tree;
    Make(tree, 3, {&rock, &plane});

    tree.UpdateVisibility(); // the whole box in view: marked from the tree level
    EXPECT_EQ(rock.visibleCalls, 1);
    EXPECT_EQ(plane.visibleCalls, 1);

    // Only the corner cell x, z 0..25 of the lower root in view: the rock is in none of its
    // cells, a small object there is, and is marked by its one cell.
    Probe pebble("pebble", 1, {2, 1, 2}, {4, 2, 4});
    CVWorldTree corner;
    Make(corner, 3, {&rock, &pebble});
    rock.visibleCalls = 0;
    SetBoxFrustum({1, 0.5f, 1}, {5, 3, 5});
    corner.UpdateVisibility();
    EXPECT_EQ(pebble.visibleCalls, 1);
    EXPECT_EQ(rock.visibleCalls, 0);
}

TEST_F(WorldTree, UpdateDynamicResortsMovingObjectsButNotStatics)
{
    Probe west("west", 1, {10, 1, 10}, {20, 5, 20});
    Probe east("east", 1, {80, 1, 10}, {90, 5, 20});
    Probe plane("plane", 0, {12, 2, 12}, {18, 4, 18});
    CVWorldTree tree;
    Make(tree, 3, {&west, &east, &plane});
    tree.Collide();
    EXPECT_EQ(Tests("west/plane"), 1);
    EXPECT_EQ(Tests("east/plane"), 0);

    g_events.clear();
    plane.Place({82, 2, 12}, {88, 4, 18});
    tree.UpdateDynamic();
    tree.Collide();
    EXPECT_EQ(Tests("west/plane"), 0);
    EXPECT_EQ(Tests("east/plane"), 1);

    // Flown out of the box: in the outside list, tested against nothing inside.
    g_events.clear();
    plane.Place({500, 2, 12}, {510, 4, 18});
    tree.UpdateDynamic();
    tree.Collide();
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(tree.outsideMoving->count, 1);
    EXPECT_EQ(tree.insideMoving->count, 0);

    // A static object that moves keeps its cells until the next build.
    g_events.clear();
    plane.Place({12, 2, 12}, {18, 4, 18});
    east.Place({12, 2, 12}, {18, 4, 18});
    tree.UpdateDynamic();
    tree.Collide();
    EXPECT_EQ(Tests("west/plane"), 1);
    EXPECT_EQ(Tests("east/plane"), 0);
}

TEST_F(WorldTree, AllZeroStaticBoxSitsInEveryCell)
{
    // A static 3D object keeps the zeroed box of its construction: it overlaps every cell.
    Probe placed("placed", 1, {0, 0, 0}, {0, 0, 0});
    *placed.worldBox = SOBB{};
    Probe plane("plane", 0, {40, 5, 40}, {60, 15, 60});
    CVWorldTree tree;
    Make(tree, 2, {&placed, &plane});
    EXPECT_EQ(tree.insideStatic.count, 1);
    for (int i = 0; i < tree.leaves.count; ++i)
        EXPECT_EQ(tree.leaves.data[i]->statics.count, 1) << "leaf " << i;
    tree.Collide();
    EXPECT_EQ(Tests("placed/plane"), 8); // the plane spans all four leaves of both roots
}

TEST_F(WorldTree, AFullMovingListDropsTheExtraObject)
{
    Probe a("a", 0, {10, 1, 10}, {20, 5, 20});
    Probe b("b", 0, {12, 2, 12}, {18, 4, 18});
    CVWorldTree tree;
    Make(tree, 1, {&a, &b}, 1);
    EXPECT_EQ(tree.allMoving->count, 1);
    tree.UpdateDynamic();
    EXPECT_EQ(tree.insideMoving->count, 1);
}

} // namespace
