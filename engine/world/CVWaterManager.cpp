// CVWaterManager: the water quads' buffers, bobbing and draw.

#include "engine/world/CVWaterManager.h"

#include "engine/world/CVWaterPatch.h"

float g_fWaterLevel = 0.0f;
float* g_pWaterHeight = &g_fWaterLevel;

float GetWaterHeightAt(float, float)
{
    return *g_pWaterHeight;
}

CVWaterManager::CVWaterManager()
{
    math::MatrixIdentity(&world);
}

CVWaterManager::~CVWaterManager() = default;

void CVWaterManager::Release() {}

CVWaterPatch* CVWaterManager::CreateWaterPatch(math::Vector3, math::Vector3)
{
    return nullptr;
}

CVWaterPatch* CVWaterManager::AddWaterPatch(CVFileInMemory&)
{
    return nullptr;
}

void CVWaterManager::InitBuffers(float, float) {}

int CVWaterManager::AddPatchToBuffer(CVWaterPatch*)
{
    return slotCount;
}

void CVWaterManager::SetScale(float x, float y, float z)
{
    world._11 = x;
    world._22 = y;
    world._33 = z;
}

void CVWaterManager::SetPosition(float x, float z)
{
    world._41 = x;
    world._43 = z;
}

void CVWaterManager::SetTexture(const char*, uint8_t) {}

void CVWaterManager::Render() {}
