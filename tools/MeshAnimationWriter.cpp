/*
 * Appends one mesh node's animation record: version 1.0 regardless of input, rate, length, the key
 * count taken from keys.size(), the three reserved words, then the raw key matrices, giving the
 * 28-byte head that MeshAnimationRecordSize counts.
 */
#include "tools/MeshAnimationWriter.h"

#include <cstdint> // Required for: int32_t

#include "foundation/CVFileInMemory.h"

void WriteMeshAnimation(CVFileInMemory& out, const SMeshAnimationRecord& record)
{
    const float version = 1.0f;
    const int32_t keyCount = static_cast<int32_t>(record.keys.size());
    out.Write(&version, sizeof(version));
    out.Write(&record.rate, sizeof(record.rate));
    out.Write(&record.length, sizeof(record.length));
    out.Write(&keyCount, sizeof(keyCount));
    out.Write(record.reserved, sizeof(record.reserved));
    if (!record.keys.empty())
        out.Write(record.keys.data(), static_cast<uint32_t>(record.keys.size() * sizeof(math::Matrix)));
}
