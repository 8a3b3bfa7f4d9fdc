// CVWaterPatch: one water quad, from two corners or from its record, and its copy into the
// manager's vertex buffer.

#include "engine/world/CVWaterPatch.h"

#include "engine/world/CVWaterManager.h" // Required for: CVWaterManager::AddPatchToBuffer
#include "foundation/CVFileInMemory.h"   // Required for: CVFileInMemory
#include "foundation/CVLog.h"            // Required for: g_EngineLog

namespace
{

uint32_t Remaining(const CVFileInMemory& stream)
{
    return stream.data ? static_cast<uint32_t>(stream.data + stream.size - stream.cursor) : 0;
}

SWaterVertex QuadVertex(float x, float y, float z)
{
    // Set 0 repeats every 128 units, set 1 every 8: a move of the whole surface by 768 shifts
    // both by whole repeats, so the terrain-wide water can follow the camera without a jump.
    return {{x, y, z}, CVWaterPatch::kColor, x / 128.0f, z / 128.0f, x / 8.0f, z / 8.0f};
}

} // namespace

CVWaterPatch::CVWaterPatch() = default;

CVWaterPatch::CVWaterPatch(math::Vector3 corner1, math::Vector3 corner2)
{
    const float y = corner1.y;
    vertices[0] = QuadVertex(corner1.x, y, corner2.z);
    vertices[1] = QuadVertex(corner2.x, y, corner2.z);
    vertices[2] = QuadVertex(corner2.x, y, corner1.z);
    vertices[3] = QuadVertex(corner1.x, y, corner1.z);
}

bool CVWaterPatch::LoadWaterPatch(CVFileInMemory& stream)
{
    float version = 0.0f;
    if (Remaining(stream) < sizeof version + kVertexBytes)
    {
        // A record cut short: nothing is taken, the terrain refuses the rest of its file.
        g_EngineLog.Print("FEHLER in CVWaterPatch::LoadWaterPatch(): Datensatz unvollständig");
        return false;
    }
    stream.Read(&version, sizeof version);
    if (!(version >= 1.0f))
    {
        g_EngineLog.Print("FEHLER in CVWaterPatch::LoadWaterPatch(): Falsche Dateiversion");
        return false;
    }
    stream.Read(vertices, kVertexBytes);
    return true;
}

void CVWaterPatch::AddToManager()
{
    if (slot == -1 && manager)
        manager->AddPatchToBuffer(this);
}
