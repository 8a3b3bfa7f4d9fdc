// CVWorldTree: build, sorting, collision pass and visibility pass.

#include "engine/world/CVWorldTree.h"

#include "engine/core/CVCamera.h"        // Required for: g_pCamera
#include "engine/scene/CV3DObject.h"     // Required for: CV3DObject::kType
#include "engine/scene/CVSceneObject.h"  // Required for: CVSceneObject
#include "engine/world/CVWaterManager.h" // Required for: GetWaterHeightAt
#include "engine/world/SObjectList.h"    // Required for: SObjectList
#include "engine/world/ShadowGround.h"   // Required for: GetShadowCorners
#include "foundation/CVLog.h"            // Required for: g_EngineLog

namespace
{

// Appends into a block made with room for `reserved` elements; grows one by one beyond that.
template <typename T> void AppendReserved(TDynArray<T>& array, int reserved, T item)
{
    if (array.data && array.count < reserved)
        array.data[array.count++] = item;
    else
    {
        DynArrayInsertAfter(array.data, array.count, array.count - 1, item);
        ++array.count;
    }
}

// Cells of one root of the given depth: 1 + 4 + ... + 4^(depth-1).
long long CellsPerRoot(int depth)
{
    long long cells = 0, level = 1;
    for (int d = 0; d < depth; ++d, level *= 4)
        cells += level;
    return cells;
}

long long LeavesPerRoot(int depth)
{
    long long leaves = 1;
    for (int d = 1; d < depth; ++d)
        leaves *= 4;
    return leaves;
}

// What the cells of a tree take: the cell itself and its moving list of `capacity` entries.
long long TreeBytes(int depth, int capacity)
{
    const long long perCell = static_cast<long long>(sizeof(CVWorldTreeNode) + sizeof(SObjectList)) +
                              (capacity > 0 ? static_cast<long long>(capacity) * sizeof(CVSceneObject*) : 0);
    return 2 * CellsPerRoot(depth) * perCell;
}

} // namespace

void CVWorldTree::AppendMovingList(SObjectList* list)
{
    AppendReserved(movingLists, reservedLists_, list);
}

void CVWorldTree::AppendLeaf(CVWorldTreeNode* leaf)
{
    AppendReserved(leaves, reservedLeaves_, leaf);
}

CVWorldTree::CVWorldTree() = default;

CVWorldTree::~CVWorldTree()
{
    Clear();
}

void CVWorldTree::Clear()
{
    for (CVWorldTreeNode*& root : roots)
    {
        delete root;
        root = nullptr;
    }
    delete insideMoving;
    delete outsideMoving;
    delete allMoving;
    insideMoving = outsideMoving = allMoving = nullptr;
    // The arrays' blocks go with their counts; what they pointed to is gone above.
    for (TDynArray<CVSceneObject*>* array : {&insideStatic, &outsideStatic})
    {
        delete[] array->data;
        array->data = nullptr;
        array->count = 0;
    }
    delete[] movingLists.data;
    movingLists.data = nullptr;
    movingLists.count = 0;
    delete[] leaves.data;
    leaves.data = nullptr;
    leaves.count = 0;
    reservedLists_ = reservedLeaves_ = 0;
}

void CVWorldTree::Build(SWorldBounds newBounds, int depth, int capacity, float split)
{
    Clear(); // a tree built twice starts afresh
    // A deep tree over a large terrain would not fit in memory: 4^(depth-1) leaves per root,
    // each cell with a moving list of the full capacity.
    int usable = depth > kMaxDepth ? kMaxDepth : depth;
    while (usable > 1 && TreeBytes(usable, capacity) > kMaxBytes)
        --usable;
    if (usable < depth)
    {
        g_EngineLog.Printf("WARNUNG in CVWorldTree::Build(): Tiefe %i ist zu groß, begrenzt auf %i", depth,
                           usable);
        depth = usable;
    }
    // The lists and leaves arrays get their final size at once: a block per append would copy
    // them over and over for the thousands of cells of a deep tree.
    const int cells = depth >= 1 ? static_cast<int>(2 * CellsPerRoot(depth)) : 2;
    reservedLists_ = cells + 2;
    reservedLeaves_ = depth >= 1 ? static_cast<int>(2 * LeavesPerRoot(depth)) : 2;
    movingLists.data = new SObjectList*[reservedLists_]();
    leaves.data = new CVWorldTreeNode*[reservedLeaves_]();
    bounds = newBounds;
    box = WorldTreeBox(bounds);

    insideMoving = new SObjectList(capacity);
    outsideMoving = new SObjectList(capacity);
    allMoving = new SObjectList(capacity);
    if (capacity >= 1)
    {
        AppendMovingList(insideMoving);
        AppendMovingList(outsideMoving);
    }

    SWorldBounds lower = bounds;
    lower[4] = bounds[1] + split;
    SWorldBounds upper = bounds;
    upper[1] = bounds[4] - (bounds[4] - bounds[1] - split);
    const SWorldBounds rootBounds[2] = {lower, upper};
    for (int r = 0; r < 2; ++r)
    {
        roots[r] = new CVWorldTreeNode();
        roots[r]->Build(rootBounds[r], depth, capacity, movingLists, this);
    }
}

void CVWorldTree::AddObjects(CVSceneObject** objects, int n)
{
    if (!objects || n <= 0)
        return;
    for (int i = 0; i < n; ++i)
    {
        CVSceneObject* object = objects[i];
        if (!object || !object->worldBox || (object->isStatic != 0 && object->isStatic != 1))
            continue;
        if (object->isStatic == 0 && allMoving)
            allMoving->Append(object);
        const bool inside = SOBBIntersect(object->worldBox, &box) != 0;
        if (object->isStatic == 1)
            WorldTreeAppend(inside ? insideStatic : outsideStatic, object);
        else if (SObjectList* list = inside ? insideMoving : outsideMoving)
            list->Append(object);
    }
    for (CVWorldTreeNode* root : roots)
        if (root)
            root->InsertObjects(objects, n);
}

void CVWorldTree::UpdateDynamic()
{
    for (int i = 0; i < movingLists.count; ++i)
        movingLists.data[i]->count = 0;
    if (!allMoving || !insideMoving || !outsideMoving)
        return;
    for (int i = 0; i < allMoving->count; ++i)
    {
        CVSceneObject* object = allMoving->items[i];
        (SOBBIntersect(object->worldBox, &box) == 1 ? insideMoving : outsideMoving)->Append(object);
    }
    for (CVWorldTreeNode* root : roots)
        if (root)
            root->DistributeObjects(insideMoving);
}

void CVWorldTree::Collide()
{
    for (int i = 0; i < leaves.count; ++i)
        leaves.data[i]->CollideObjects();

    if (!outsideMoving || outsideMoving->count == 0)
        return;
    for (int s = 0; s < outsideStatic.count; ++s)
        for (int d = 0; d < outsideMoving->count; ++d)
            CollidePair(outsideStatic.data[s], outsideMoving->items[d]);

    // No terrain patch reaches an object outside the box: its shadow lies on the water.
    for (int d = 0; d < outsideMoving->count; ++d)
    {
        CVSceneObject* object = outsideMoving->items[d];
        if (object->type != CV3DObject::kType)
            continue;
        math::Vector3* corners = GetShadowCorners(static_cast<CV3DObject*>(object), 0);
        if (!corners)
            continue;
        for (int c = 0; c < 6; ++c)
            corners[c].y = GetWaterHeightAt(corners[c].x, corners[c].z);
    }
}

void CVWorldTree::UpdateVisibility()
{
    const int r = g_pCamera ? g_pCamera->TestBox(bounds.data()) : 1;
    if (r == 1 || (r == 2 && !roots[0]))
    {
        for (int i = 0; i < insideStatic.count; ++i)
            insideStatic.data[i]->SetVisible();
        if (insideMoving)
            for (int i = 0; i < insideMoving->count; ++i)
                insideMoving->items[i]->SetVisible();
    }
    else if (r == 2)
    {
        for (CVWorldTreeNode* root : roots)
            root->UpdateVisibility();
    }
    // Objects outside the box are never culled.
    if (outsideMoving)
        for (int i = 0; i < outsideMoving->count; ++i)
            outsideMoving->items[i]->SetVisible();
    for (int i = 0; i < outsideStatic.count; ++i)
        outsideStatic.data[i]->SetVisible();
}
