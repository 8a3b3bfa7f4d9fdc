// CVTerrainManager: loading, scaling, drawing and the height query.

#include "engine/world/CVTerrainManager.h"

int CVTerrainManager::s_nPageSize = 256;
int CVTerrainManager::s_nPatchesPerPageSide = 4;
int CVTerrainManager::s_nPatchesPerPage = 4 * 4;
int CVTerrainManager::s_nPatchSize = 64;
int CVTerrainManager::s_bValid = 0;

CVTerrainManager::CVTerrainManager(const char*)
{
    s_bValid = 0;
}

CVTerrainManager::~CVTerrainManager()
{
    s_bValid = 0;
}

int CVTerrainManager::LoadFromStream(CVFileInMemory&)
{
    return 0;
}

void CVTerrainManager::SetName(const char*) {}
void CVTerrainManager::SetScale(math::Vector3) {}

int CVTerrainManager::Render(const math::Vector3*)
{
    return 0;
}

void CVTerrainManager::RenderWater(float) {}

int CVTerrainManager::GetHeights(math::Vector3*, int, math::Vector3*)
{
    return 1;
}

float* CVTerrainManager::GetBoundingBox(float* box)
{
    return box;
}

void CVTerrainManager::CollectPatches(std::vector<CVSceneObject*>*) {}

CVTerrainPage* CVTerrainManager::FindPage(float, float) const
{
    return nullptr;
}

void CVTerrainManager::CreateWideWater() {}
void CVTerrainManager::FreeContents() {}
