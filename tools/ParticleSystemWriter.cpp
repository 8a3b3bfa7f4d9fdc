// Writers of the particle-system record, the flame prefix and the level's particle-system list.

#include "tools/ParticleSystemWriter.h"

#include "foundation/CVFileInMemory.h" // Required for: CVFileInMemory

namespace tools
{

void WriteParticleSystemRecord(CVFileInMemory& out, const SParticleSystemRecord& record)
{
    out.Write(&record.marker, sizeof record.marker);
    out.Write(&record.rateMax, sizeof record.rateMax);
    out.Write(&record.rateMin, sizeof record.rateMin);
    out.Write(&record.maxParticles, sizeof record.maxParticles);
    out.Write(record.position, sizeof record.position);
    // An explicit hasMaterial is written as given; otherwise the flag follows whether a material
    // is present.
    const int32_t hasMaterial = record.hasMaterial ? *record.hasMaterial : (record.material ? 1 : 0);
    out.Write(&hasMaterial, sizeof hasMaterial);
    // The material record follows only when the written flag is non-zero and a material exists, so
    // hasMaterial 1 without a material writes the flag alone.
    if (hasMaterial != 0 && record.material)
        WriteMaterialRecord(out, *record.material);
}

void WriteFlamePrefix(CVFileInMemory& out, const SFlamePrefix& prefix)
{
    out.Write(&prefix.marker, sizeof prefix.marker);
    out.Write(prefix.direction, sizeof prefix.direction);
}

void WriteParticleSystemList(CVFileInMemory& out, const std::vector<SParticleSystemEntry>& entries,
                             std::optional<int32_t> count)
{
    // An explicit count is written as given, while every entry is still written.
    const int32_t n = count ? *count : static_cast<int32_t>(entries.size());
    out.Write(&n, sizeof n);
    for (const SParticleSystemEntry& entry : entries)
    {
        out.Write(&entry.type, sizeof entry.type);
        // Type 3 entries get the flame prefix before their record, using a default-constructed
        // prefix when none is given.
        if (entry.type == 3)
            WriteFlamePrefix(out, entry.flame ? *entry.flame : SFlamePrefix{});
        // An entry without a record writes only its type and any prefix.
        if (entry.record)
            WriteParticleSystemRecord(out, *entry.record);
    }
}

} // namespace tools
