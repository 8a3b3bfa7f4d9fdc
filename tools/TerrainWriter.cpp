// Writer of the terrain file and the height-field terrain builder.

#include "tools/TerrainWriter.h"

namespace tools
{

void WriteTerrainFile(CVFileInMemory&, const STerrainFileRecord&) {}

bool SaveTerrainLibrary(const char*, const CVFileInMemory&)
{
    return false;
}

STerrainFileRecord MakeHeightfieldTerrain(const SHeightfieldTerrain&)
{
    return {};
}

} // namespace tools
