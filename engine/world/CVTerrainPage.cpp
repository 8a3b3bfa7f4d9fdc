// CVTerrainPage: page record, scaling, height query and drawing.

#include "engine/world/CVTerrainPage.h"

CVTerrainPage::CVTerrainPage(CVFileInMemory&, CVTerrainManager* newOwner) : owner(newOwner)
{
    math::MatrixIdentity(&matrix);
}

CVTerrainPage::~CVTerrainPage() = default;

void CVTerrainPage::SetScale(const math::Vector3*) {}
void CVTerrainPage::ComputeBounds() {}
void CVTerrainPage::InitWater() {}

int CVTerrainPage::GetHeights(math::Vector3*, int, math::Vector3*)
{
    return 0;
}

int CVTerrainPage::RenderPatches(const math::Vector3*)
{
    return 0;
}

void CVTerrainPage::RenderWater() {}

int CVTerrainPage::QueuePatch(CVTerrainPatch*)
{
    return queueCount;
}
