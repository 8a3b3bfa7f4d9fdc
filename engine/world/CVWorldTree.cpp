// CVWorldTree: build, sorting, collision pass and visibility pass.

#include "engine/world/CVWorldTree.h"

CVWorldTree::CVWorldTree() = default;
CVWorldTree::~CVWorldTree() = default;

void CVWorldTree::Build(SWorldBounds, int, int, float) {}
void CVWorldTree::AddObjects(CVSceneObject**, int) {}
void CVWorldTree::UpdateDynamic() {}
void CVWorldTree::Collide() {}
void CVWorldTree::UpdateVisibility() {}
