// Writes the animation record of one mesh node (version float 1.0, rate, length, key count, three
// reserved values, then the key matrices), the record that CVMeshAnimation::LoadNode reads. The
// record carries no children: the mesh node record places the children's records.
#pragma once

#include <cstdint> // Required for: uint32_t
#include <vector>  // Required for: std::vector

#include "platform/math/Math.h" // Required for: math::Matrix

class CVFileInMemory;

struct SMeshAnimationRecord
{
    float rate = 0.0f;              // keys per second
    float length = 0.0f;            // loop length in seconds
    std::vector<math::Matrix> keys; // the key count written is keys.size(); the reader wants 1 or more
    uint32_t reserved[3] = {};      // stored unchanged
};

// Appends the record to out.
void WriteMeshAnimation(CVFileInMemory& out, const SMeshAnimationRecord& record);

// Bytes of a record with keyCount keys.
constexpr uint32_t MeshAnimationRecordSize(uint32_t keyCount)
{
    return 28 + 64 * keyCount;
}
