#pragma once
// CVWaterPatch: one flat water quad of a CVWaterManager, four vertices in the order the manager's
// index pattern (0 1 2, 0 2 3) expects, and the slot it was copied to in the manager's buffer.
//
// Water-patch record (inside a terrain patch record, little-endian): float32 version, accepted
// when not below 1.0; then the four 32-byte vertices.

#include <cstdint> // Required for: uint32_t

#include "foundation/CVObject.h" // Required for: CVObject
#include "platform/math/Math.h"  // Required for: math::Vector3

class CVFileInMemory;
class CVWaterManager;

// 32 bytes: the vertex format Xyz | Diffuse | Tex2 (0x242).
struct SWaterVertex
{
    math::Vector3 position;
    uint32_t color; // ARGB
    float u0, v0;   // texture coordinates, set 0
    float u1, v1;   // texture coordinates, set 1
};
static_assert(sizeof(SWaterVertex) == 32, "a water vertex is 32 bytes");

class CVWaterPatch : public CVObject
{
public:
    static constexpr int kVertexCount = 4;
    static constexpr uint32_t kVertexBytes = kVertexCount * sizeof(SWaterVertex); // 128
    static constexpr uint32_t kColor = 0x11FFFFFF;                                // white, alpha 0x11

    CVWaterPatch(); // no manager, all vertex bytes 0, slot -1
    // The quad between the corners at corner1's height: (x1, z2), (x2, z2), (x2, z1), (x1, z1);
    // colour kColor, texture set 0 = (x, z) / 128 and set 1 = (x, z) / 8. corner2.y is not used.
    CVWaterPatch(math::Vector3 corner1, math::Vector3 corner2);
    ~CVWaterPatch() override = default;

    // Reads a water-patch record. A version below 1.0 is refused with a log line and the vertex
    // bytes are left in the stream; so is a record whose vertices are cut off (nothing consumed
    // past the version).
    bool LoadWaterPatch(CVFileInMemory& stream);
    // Copies the quad into the manager's buffer once; later calls do nothing.
    void AddToManager();

    CVWaterManager* manager = nullptr; // the water that holds the patch
    SWaterVertex vertices[kVertexCount] = {};
    int slot = -1; // position in the manager's vertex buffer; -1 until copied there
};
