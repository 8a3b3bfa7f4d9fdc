#pragma once
// Writers of the particle-system record, the flame prefix and the level's particle-system list,
// the bytes CVParticleSystem's loaders read (little-endian).
//
// Record: int32 marker (60); float32 rate max; float32 rate min; int32 max particles; three float32
// emitter position; int32 has material and, when it is not 0, a material record.
// Flame prefix: int32 marker (-11112); three float32 direction.
// List: int32 count; per entry an int32 type id (1 smoke, 2 debris, 3 flame), the flame prefix for
// type 3, then the record.

#include <cstdint>  // Required for: int32_t
#include <optional> // Required for: std::optional
#include <vector>   // Required for: std::vector

#include "tools/MaterialWriter.h" // Required for: SMaterialRecord

class CVFileInMemory;

namespace tools
{

struct SParticleSystemRecord
{
    int32_t marker = 60;
    float rateMax = 10.0f; // particles per second
    float rateMin = 5.0f;
    int32_t maxParticles = 50;
    float position[3] = {0.0f, 0.0f, 0.0f};
    // Written as it is; default: 1 with a material, else 0. The material follows when it is non-zero.
    std::optional<int32_t> hasMaterial;
    std::optional<SMaterialRecord> material;
};

struct SFlamePrefix
{
    int32_t marker = -11112;
    float direction[3] = {0.0f, 0.0f, 1.0f};
};

struct SParticleSystemEntry
{
    int32_t type = 1;                  // 1 smoke, 2 debris, 3 flame; anything else is written as well
    std::optional<SFlamePrefix> flame; // default for type 3: SFlamePrefix{}; never written for others
    // Not written when absent (an entry that is cut short, or an unknown type with nothing after it).
    std::optional<SParticleSystemRecord> record = SParticleSystemRecord{};
};

void WriteParticleSystemRecord(CVFileInMemory& out, const SParticleSystemRecord& record);
void WriteFlamePrefix(CVFileInMemory& out, const SFlamePrefix& prefix);
// The count (default: the number of entries), then the entries.
void WriteParticleSystemList(CVFileInMemory& out, const std::vector<SParticleSystemEntry>& entries,
                             std::optional<int32_t> count = std::nullopt);

} // namespace tools
