// CVTerrainPatch: patch record, bounds, drawing and collision.

#include "engine/world/CVTerrainPatch.h"

CVTerrainPatch::CVTerrainPatch()
{
    type = kType;
}

CVTerrainPatch::~CVTerrainPatch()
{
    Release();
}

void CVTerrainPatch::Release() {}

bool CVTerrainPatch::LoadPatch(CVFileInMemory&, CVTerrainManager*)
{
    return false;
}

void CVTerrainPatch::SetPage(CVTerrainPage* newPage)
{
    page = newPage;
}

void CVTerrainPatch::UpdateBounds(const math::Vector3*) {}

int CVTerrainPatch::Render(const math::Vector3*)
{
    return drawCount;
}

void CVTerrainPatch::SetVisible()
{
    visible = 1;
}

int CVTerrainPatch::Collide(CVSceneObject*)
{
    return 0;
}

void CVTerrainPatch::FitShadowCorners(math::Vector3*) const {}
