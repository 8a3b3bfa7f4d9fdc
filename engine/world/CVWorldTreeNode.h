#pragma once
// CVWorldTreeNode: one cell of the world tree, an axis-aligned box with the static objects sorted
// into it at build time and the moving objects re-sorted into it each frame. Inner cells have
// four children that halve it in x and z.

#include <array> // Required for: std::array

#include "engine/collision/SOBB.h" // Required for: SOBB
#include "foundation/CVObject.h"   // Required for: CVObject
#include "foundation/TDynArray.h"  // Required for: TDynArray

class CVSceneObject;
class CVWorldTree;
struct SObjectList;

using SWorldBounds = std::array<float, 6>; // min x, y, z, then max x, y, z

class CVWorldTreeNode : public CVObject
{
public:
    CVWorldTreeNode();           // zero bounds and box, no lists, no children
    ~CVWorldTreeNode() override; // the children, the moving list, the static array
    CVWorldTreeNode(const CVWorldTreeNode&) = delete;
    CVWorldTreeNode& operator=(const CVWorldTreeNode&) = delete;

    // Stores the bounds, makes the moving list (appended to movingLists) and, above depth 1, the
    // four children: 0 (-x, +z), 1 (+x, +z), 2 (-x, -z), 3 (+x, -z), each complete before the
    // next. Leaves are appended to the owner's leaves array, so it lists them depth first.
    void Build(SWorldBounds newBounds, int depth, int capacity, TDynArray<SObjectList*>& movingLists,
               CVWorldTree* newOwner);
    // Every object whose world box overlaps the cell goes into its static array or moving list;
    // then the same array goes to the children.
    void InsertObjects(CVSceneObject** objects, int n);
    // The parent's moving objects that overlap the cell; stops at an empty list or a leaf.
    void DistributeObjects(const SObjectList* parentList);
    // Static against moving objects of this leaf; callbacks of both on each contact.
    void CollideObjects();
    void UpdateVisibility(); // against g_pCamera

    SObjectList* moving = nullptr; // owned
    TDynArray<CVSceneObject*> statics;
    SWorldBounds bounds{};
    SOBB box{};
    CVWorldTree* owner = nullptr;
    CVWorldTreeNode* children[4] = {}; // owned; null in a leaf
};

// One collision test: skipped when either object has collision mode 2; otherwise
// staticObject->Collide(movingObject) and, on contact, the callbacks of both, the static one first.
void CollidePair(CVSceneObject* staticObject, CVSceneObject* movingObject);
// The axis-aligned box of the bounds (identity axes).
SOBB WorldTreeBox(const SWorldBounds& bounds);
// Appends to a growable object array (one new block per append: build time only).
void WorldTreeAppend(TDynArray<CVSceneObject*>& array, CVSceneObject* object);
