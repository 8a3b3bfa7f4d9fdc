// CVWaterPatch: one water quad and its record.

#include "engine/world/CVWaterPatch.h"

CVWaterPatch::CVWaterPatch() = default;

CVWaterPatch::CVWaterPatch(math::Vector3, math::Vector3) {}

bool CVWaterPatch::LoadWaterPatch(CVFileInMemory&)
{
    return false;
}

void CVWaterPatch::AddToManager() {}
