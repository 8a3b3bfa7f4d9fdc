// Writer of the water-patch record.

#include "tools/WaterWriter.h"

namespace tools
{

SWaterPatchRecord WaterQuad(math::Vector3, math::Vector3)
{
    return {};
}

void WriteWaterPatchRecord(CVFileInMemory&, const SWaterPatchRecord&) {}

} // namespace tools
