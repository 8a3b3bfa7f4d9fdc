// Writers of the texture and material records.

#include "tools/MaterialWriter.h"

#include "foundation/CVFileInMemory.h" // Required for: CVFileInMemory

namespace tools
{

namespace
{
// Each helper appends the value's bytes in host order, so the little-endian layout holds on
// little-endian hosts; U8 writes one byte, the others four.
void U8(CVFileInMemory& out, uint8_t v)
{
    out.Write(&v, 1);
}
void U32(CVFileInMemory& out, uint32_t v)
{
    out.Write(&v, 4);
}
void I32(CVFileInMemory& out, int32_t v)
{
    out.Write(&v, 4);
}
void F32(CVFileInMemory& out, float v)
{
    out.Write(&v, 4);
}
} // namespace

int32_t RecordBytesPerPixel(uint32_t format)
{
    // Format values 23 through 26 give 2 bytes and any other value gives 4; the default format 21,
    // for example, gives 4.
    return format == 23 || format == 24 || format == 25 || format == 26 ? 2 : 4;
}

void WriteTextureRecord(CVFileInMemory& out, const STextureRecord& record)
{
    F32(out, record.version);
    U8(out, record.name ? 1 : 0);
    if (record.name)
        out.WriteString(record.name->c_str());
    U8(out, record.hasImage ? 1 : 0);
    if (record.hasImage)
    {
        for (uint32_t v : {record.format, record.type, record.usage, record.pool, record.multiSampleType,
                           record.multiSampleQuality, record.width, record.height})
            U32(out, v);
        // A non-zero bytesPerPixel is written as given; zero falls back to the size derived from
        // the format.
        I32(out, record.bytesPerPixel ? record.bytesPerPixel : RecordBytesPerPixel(record.format));
        // The pixel bytes are not checked against width, height and bytes per pixel; an empty
        // vector writes nothing.
        if (!record.pixels.empty())
            out.Write(record.pixels.data(), static_cast<uint32_t>(record.pixels.size()));
    }
    // Only a version exactly equal to 1.1f gets the trailing unique value; version 1.0 ends after
    // the image block.
    if (record.version == 1.1f)
        I32(out, record.unique);
}

void WriteMaterialRecord(CVFileInMemory& out, const SMaterialRecord& record)
{
    const bool v12 = record.version == 1.2f;
    F32(out, record.version);
    U8(out, record.embedded ? 1 : 0);
    // An explicit textureCount is written even when it differs from the number of slots, and every
    // slot is written regardless.
    U32(out, record.textureCount ? *record.textureCount : static_cast<uint32_t>(record.slots.size()));
    U8(out, record.hasMaterial ? 1 : 0);
    if (record.hasMaterial)
    {
        for (float v : record.material)
            F32(out, v);
        if (v12)
            I32(out, record.materialUnique);
    }
    for (const SMaterialSlot& slot : record.slots)
    {
        U8(out, slot.present ? 1 : 0);
        if (!slot.present)
            continue;
        // Embedded materials carry a full texture record per slot; otherwise only the file name,
        // plus the unique value in version 1.2.
        if (record.embedded)
            WriteTextureRecord(out, slot.texture);
        else
        {
            out.WriteString(slot.fileName.c_str());
            if (v12)
                I32(out, slot.unique);
        }
    }
}

} // namespace tools
