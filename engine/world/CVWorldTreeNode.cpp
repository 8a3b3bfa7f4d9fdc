// CVWorldTreeNode: one cell's build, sorting, collision and visibility steps.

#include "engine/world/CVWorldTreeNode.h"

#include "engine/collision/CVOrientedBox.h" // Required for: CVOrientedBox::SetFromMinMax
#include "engine/core/CVCamera.h"           // Required for: g_pCamera
#include "engine/scene/CVSceneObject.h"     // Required for: CVSceneObject
#include "engine/world/CVWorldTree.h"       // Required for: CVWorldTree::leaves
#include "engine/world/SObjectList.h"       // Required for: SObjectList

// Builds and runs one cell of the world tree. Build stores the bounds and makes the cell's box and
// moving list, and above depth 1 it makes four children that halve the cell in x and z; the lists
// and leaves are recorded in the owner's arrays. InsertObjects sorts objects once into every cell
// they overlap. DistributeObjects re-sorts the moving objects each frame, testing each child only
// against its parent's list. CollideObjects pairs a leaf's statics with its moving objects, and
// UpdateVisibility descends only through cells the camera sees in part.
SOBB WorldTreeBox(const SWorldBounds& bounds)
{
    CVOrientedBox box({bounds[0], bounds[1], bounds[2]}, {bounds[3], bounds[4], bounds[5]});
    return box.localBox;
}

void WorldTreeAppend(TDynArray<CVSceneObject*>& array, CVSceneObject* object)
{
    DynArrayInsertAfter(array.data, array.count, array.count - 1, object);
    ++array.count;
}

void CollidePair(CVSceneObject* staticObject, CVSceneObject* movingObject)
{
    if (staticObject->collisionMode == 2 || movingObject->collisionMode == 2)
        return;
    if (!staticObject->Collide(movingObject))
        return;
    if (staticObject->collisionCallback)
        staticObject->collisionCallback(staticObject->callbackData);
    if (movingObject->collisionCallback)
        movingObject->collisionCallback(movingObject->callbackData);
}

CVWorldTreeNode::CVWorldTreeNode() = default;

CVWorldTreeNode::~CVWorldTreeNode()
{
    for (CVWorldTreeNode*& child : children)
    {
        delete child;
        child = nullptr;
    }
    delete moving;
    moving = nullptr;
}

void CVWorldTreeNode::Build(SWorldBounds newBounds, int depth, int capacity,
                            TDynArray<SObjectList*>& movingLists, CVWorldTree* newOwner)
{
    bounds = newBounds;
    owner = newOwner;
    moving = new SObjectList(capacity);
    box = WorldTreeBox(bounds);
    // Through the owner's own array, the append fills the block Build reserved, so no new block is
    // made per cell; any other array grows one element at a time.
    if (owner && &movingLists == &owner->movingLists)
        owner->AppendMovingList(moving);
    else
    {
        DynArrayInsertAfter(movingLists.data, movingLists.count, movingLists.count - 1, moving);
        ++movingLists.count;
    }

    // The cell is a leaf and is recorded in the owner's leaves array, which Collide walks. For
    // example, a root of depth 3 makes 1 + 4 + 16 cells and 16 leaves.
    if (depth <= 1)
    {
        if (owner)
            owner->AppendLeaf(this);
        return;
    }

    // With x from 0 to 1000, midX is 500, so the children span 0 to 500 and 500 to 1000. Every
    // child keeps the whole y range.
    const float midX = bounds[0] + (bounds[3] - bounds[0]) * 0.5f;
    const float midZ = bounds[2] + (bounds[5] - bounds[2]) * 0.5f;
    // x range and z range per child: 0 (-x, +z), 1 (+x, +z), 2 (-x, -z), 3 (+x, -z).
    const float ranges[4][4] = {{bounds[0], midX, midZ, bounds[5]},
                                {midX, bounds[3], midZ, bounds[5]},
                                {bounds[0], midX, bounds[2], midZ},
                                {midX, bounds[3], bounds[2], midZ}};
    for (int c = 0; c < 4; ++c)
    {
        children[c] = new CVWorldTreeNode();
        const SWorldBounds childBounds = {ranges[c][0], bounds[1], ranges[c][2],
                                          ranges[c][1], bounds[4], ranges[c][3]};
        children[c]->Build(childBounds, depth - 1, capacity, movingLists, owner);
    }
}

void CVWorldTreeNode::InsertObjects(CVSceneObject** objects, int n)
{
    for (int i = 0; i < n; ++i)
    {
        CVSceneObject* object = objects[i];
        // Inner cells keep their matches too, so a cell wholly in view can mark its whole subtree
        // from its own lists. An object that crosses a border is stored in every cell it overlaps.
        if (!object || !object->worldBox || !SOBBIntersect(object->worldBox, &box))
            continue;
        if (object->isStatic == 1)
            WorldTreeAppend(statics, object);
        else if (object->isStatic == 0 && moving)
            moving->Append(object);
    }
    for (CVWorldTreeNode* child : children)
        if (child)
            child->InsertObjects(objects, n);
}

void CVWorldTreeNode::DistributeObjects(const SObjectList* parentList)
{
    for (int i = 0; i < parentList->count; ++i)
    {
        CVSceneObject* object = parentList->items[i];
        if (SOBBIntersect(object->worldBox, &box))
            moving->Append(object);
    }
    // The children of a cell that got no objects keep the zero counts that UpdateDynamic set.
    if (moving->count == 0 || !children[0])
        return;
    for (CVWorldTreeNode* child : children)
        child->DistributeObjects(moving);
}

void CVWorldTreeNode::CollideObjects()
{
    if (!moving || moving->count == 0 || statics.count == 0)
        return;
    for (int s = 0; s < statics.count; ++s)
        for (int d = 0; d < moving->count; ++d)
            CollidePair(statics.data[s], moving->items[d]);
}

void CVWorldTreeNode::UpdateVisibility()
{
    // Without a camera, the result is 1, so everything counts as fully in view. A result of 2
    // means part of the cell is in view; a leaf that is partly in view shows all its objects.
    const int r = g_pCamera ? g_pCamera->TestBox(bounds.data()) : 1;
    if (r == 0)
        return;
    if (r == 2 && children[0])
    {
        for (CVWorldTreeNode* child : children)
            child->UpdateVisibility();
        return;
    }
    for (int i = 0; i < statics.count; ++i)
        statics.data[i]->SetVisible();
    if (moving)
        for (int i = 0; i < moving->count; ++i)
            moving->items[i]->SetVisible();
}
