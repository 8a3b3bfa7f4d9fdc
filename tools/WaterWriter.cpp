// Writer of the water-patch record, and the quad the engine makes from two corners.

#include "tools/WaterWriter.h"

#include "foundation/CVFileInMemory.h"

namespace tools
{

namespace
{

SWaterVertexRecord QuadVertex(float x, float y, float z)
{
    // At x = 64, z = 32, set 0 gives (0.5, 0.25) and set 1 gives (8, 4).
    return {{x, y, z}, 0x11FFFFFFu, x / 128.0f, z / 128.0f, x / 8.0f, z / 8.0f};
}

template <typename T> void Put(CVFileInMemory& out, const T& value)
{
    out.Write(&value, sizeof(value));
}

} // namespace

SWaterPatchRecord WaterQuad(math::Vector3 corner1, math::Vector3 corner2)
{
    SWaterPatchRecord record;
    // Only corner1's height is used; corner2.y is ignored.
    const float y = corner1.y;
    // Corners (0, 0) and (64, 64) give (0, 64), (64, 64), (64, 0), (0, 0), a loop around the quad.
    record.vertices[0] = QuadVertex(corner1.x, y, corner2.z);
    record.vertices[1] = QuadVertex(corner2.x, y, corner2.z);
    record.vertices[2] = QuadVertex(corner2.x, y, corner1.z);
    record.vertices[3] = QuadVertex(corner1.x, y, corner1.z);
    return record;
}

void WriteWaterPatchRecord(CVFileInMemory& out, const SWaterPatchRecord& record)
{
    // The version, then each vertex field by field: 12 + 4 + 16 = 32 bytes per vertex.
    Put(out, record.version);
    for (const SWaterVertexRecord& v : record.vertices)
    {
        Put(out, v.position);
        Put(out, v.color);
        Put(out, v.u0);
        Put(out, v.v0);
        Put(out, v.u1);
        Put(out, v.v1);
    }
}

} // namespace tools
