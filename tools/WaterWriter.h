#pragma once
// Writer of the water-patch record that terrain patch records carry and CVWaterPatch reads:
// float32 version (read when not below 1.0), then four 32-byte vertices (float32 x y z, uint32
// ARGB colour, float32 u v of texture set 0, float32 u v of set 1), little-endian.

#include <cstdint> // Required for: uint32_t

#include "platform/math/Math.h" // Required for: math::Vector3

class CVFileInMemory;

namespace tools
{

struct SWaterVertexRecord
{
    math::Vector3 position{0, 0, 0};
    uint32_t color = 0;
    float u0 = 0, v0 = 0;
    float u1 = 0, v1 = 0;
};

struct SWaterPatchRecord
{
    float version = 1.0f;
    SWaterVertexRecord vertices[4];
};

// The quad the engine makes from two corners: (x1, z2), (x2, z2), (x2, z1), (x1, z1) at
// corner1's height, colour 0x11FFFFFF, set 0 = (x, z) / 128, set 1 = (x, z) / 8.
SWaterPatchRecord WaterQuad(math::Vector3 corner1, math::Vector3 corner2);

// Appends the record to out.
void WriteWaterPatchRecord(CVFileInMemory& out, const SWaterPatchRecord& record);

} // namespace tools
