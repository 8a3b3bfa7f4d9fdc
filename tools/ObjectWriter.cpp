// Writer of the 3D-object record and the objects section.
#include "tools/ObjectWriter.h"

#include "foundation/CVFileInMemory.h" // Required for: CVFileInMemory

namespace tools
{

namespace
{
void WriteInt(CVFileInMemory& out, int32_t value)
{
    out.Write(&value, 4);
}

// The three floats are copied into an array so that exactly 12 bytes are written, whatever the
// layout of math::Vector3.
void WriteVector(CVFileInMemory& out, const math::Vector3& v)
{
    const float values[3] = {v.x, v.y, v.z};
    out.Write(values, sizeof(values));
}
} // namespace

void WriteObjectRecord(CVFileInMemory& out, const SObjectRecord& record)
{
    WriteInt(out, record.unused);
    WriteVector(out, record.position);
    WriteVector(out, record.rotation);
    WriteInt(out, record.matrixLocked);
    WriteInt(out, record.show);
    out.WriteString(record.name ? record.name->c_str() : nullptr);
    out.Write(&record.worldMatrix, sizeof(record.worldMatrix));
    // Unlike the flags in the material records, the mesh-presence flag here is a full int32.
    WriteInt(out, record.meshFile ? 1 : 0);
    if (record.meshFile)
        out.WriteString(record.meshFile->c_str());
    WriteInt(out, record.shadowBlock);
    // The shadow fields nest: shadowBlock 1 with shadowWanted 0 writes two int32 and no material,
    // while shadowBlock 0 writes one int32 and skips the rest.
    if (record.shadowBlock != 0)
    {
        WriteInt(out, record.shadowWanted);
        if (record.shadowWanted != 0)
            WriteMaterialRecord(out, record.shadowMaterial);
    }
    WriteInt(out, record.magic);
    WriteInt(out, record.type);
    WriteInt(out, record.collisionMode);
    WriteInt(out, record.isStatic);
}

void WriteObjectSection(CVFileInMemory& out, const std::vector<SObjectRecord>& records,
                        std::optional<int32_t> count, int32_t unused)
{
    WriteInt(out, unused);
    // An explicit count is written as given while every record is still written, so the count can
    // disagree with the records.
    WriteInt(out, count ? *count : static_cast<int32_t>(records.size()));
    for (const SObjectRecord& record : records)
        WriteObjectRecord(out, record);
}

} // namespace tools
