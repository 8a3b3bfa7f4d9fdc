// CVWorldTreeNode: one cell's build, sorting, collision and visibility steps.

#include "engine/world/CVWorldTreeNode.h"

CVWorldTreeNode::CVWorldTreeNode() = default;
CVWorldTreeNode::~CVWorldTreeNode() = default;

void CVWorldTreeNode::Build(SWorldBounds, int, int, TDynArray<SObjectList*>&, CVWorldTree*) {}
void CVWorldTreeNode::InsertObjects(CVSceneObject**, int) {}
void CVWorldTreeNode::DistributeObjects(const SObjectList*) {}
void CVWorldTreeNode::CollideObjects() {}
void CVWorldTreeNode::UpdateVisibility() {}

void CollidePair(CVSceneObject*, CVSceneObject*) {}
