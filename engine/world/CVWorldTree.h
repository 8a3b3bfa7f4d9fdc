#pragma once
// CVWorldTree: the level's space cut into cells, so that only objects near each other are tested
// for collisions and only cells in view are looked at for visibility. Two root cells stacked in
// y (below and above the split height), each the top of a quadtree down to the build depth.
// Static objects are sorted into the cells once when the tree is built; moving objects each
// frame. Objects whose box lies outside the tree's box are kept in lists of their own: always
// visible, and tested only against each other.
//
// Per frame: UpdateDynamic (when the world update ran), Collide, later UpdateVisibility. None of
// them allocates.

#include "engine/collision/SOBB.h"        // Required for: SOBB
#include "engine/world/CVWorldTreeNode.h" // Required for: SWorldBounds, CVWorldTreeNode
#include "foundation/CVObject.h"          // Required for: CVObject
#include "foundation/TDynArray.h"         // Required for: TDynArray

class CVSceneObject;
struct SObjectList;

class CVWorldTree : public CVObject
{
public:
    // Deeper trees are cut (with a log line) to this depth, and further while their cells, each
    // with a moving list of the full capacity, would take more than kMaxBytes: 4^(depth-1)
    // leaves per root soon outgrow any memory. The default terrain asks for depth 8.
    static constexpr int kMaxDepth = 8;
    static constexpr long long kMaxBytes = 256ll << 20;

    CVWorldTree(); // zero bounds and box, no lists, no roots
    ~CVWorldTree() override;
    CVWorldTree(const CVWorldTree&) = delete;
    CVWorldTree& operator=(const CVWorldTree&) = delete;

    // The cells over `bounds`: a lower root from min y to min y + split, an upper one from there
    // to max y, each `depth` levels deep. capacity: the most moving objects the level has.
    void Build(SWorldBounds newBounds, int depth, int capacity, float split);
    // Sorts the objects into the tree and its cells; once, after Build.
    void AddObjects(CVSceneObject** objects, int n);
    void UpdateDynamic();    // re-sorts the moving objects
    void Collide();          // the collision pass
    void UpdateVisibility(); // the visibility pass against g_pCamera

    SObjectList* insideMoving = nullptr; // owned
    TDynArray<CVSceneObject*> insideStatic;
    SObjectList* outsideMoving = nullptr; // owned
    TDynArray<CVSceneObject*> outsideStatic;
    SObjectList* allMoving = nullptr; // owned; every moving object of AddObjects, in order
    SWorldBounds bounds{};
    SOBB box{};
    CVWorldTreeNode* roots[2] = {};      // owned; lower, upper
    TDynArray<SObjectList*> movingLists; // every moving list of the tree and its cells
    TDynArray<CVWorldTreeNode*> leaves;  // depth-first, the lower root's first

    // Used by the cells while they are built.
    void AppendMovingList(SObjectList* list);
    void AppendLeaf(CVWorldTreeNode* leaf);

private:
    void Clear();            // back to the constructed state
    int reservedLists_ = 0;  // room made in movingLists' block by Build
    int reservedLeaves_ = 0; // room made in leaves' block by Build
};
