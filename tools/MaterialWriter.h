#pragma once
// Writers of the texture record and the material record, the records that CVTexture::LoadFromFile
// (stream) and CVMaterial::LoadMaterial read. Both are plain bytes here (little-endian), so the
// data generator and the tests write them without the engine.
//
// Texture record: float32 version (1.0 or 1.1); uint8 has name [stream string]; uint8 has image
// [eight uint32 surface description; int32 bytes per pixel; the pixel rows]; int32 unique (1.1).
// Material record: float32 version (1.1 or 1.2); uint8 embedded; uint32 texture count; uint8 has
// material [17 float32; int32 unique (1.2)]; per slot uint8 present and a texture record or a file
// name [int32 unique (1.2)].

#include <cstdint>  // Required for: uint8_t, uint32_t, int32_t
#include <optional> // Required for: std::optional
#include <string>   // Required for: std::string
#include <vector>   // Required for: std::vector

class CVFileInMemory;

namespace tools
{

struct STextureRecord
{
    float version = 1.1f;
    std::optional<std::string> name; // written only when present
    bool hasImage = false;
    // The surface description in file order: Format, Type, Usage, Pool, MultiSampleType,
    // MultiSampleQuality, Width, Height. The reader uses Format, Width and Height.
    uint32_t format = 21; // A8R8G8B8
    uint32_t type = 1;    // surface
    uint32_t usage = 0;
    uint32_t pool = 1; // managed
    uint32_t multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // 0: the format's own size (2 for the 16-bit formats, 4 for every other).
    int32_t bytesPerPixel = 0;
    std::vector<uint8_t> pixels; // the rows, top first, written as they are
    int32_t unique = 0;          // written in version 1.1 only
};

// 2 for R5G6B5, X1R5G5B5, A1R5G5B5 and A4R4G4B4, 4 for every other format.
int32_t RecordBytesPerPixel(uint32_t format);

// Appends the record to out.
void WriteTextureRecord(CVFileInMemory& out, const STextureRecord& record);

struct SMaterialSlot
{
    bool present = true;
    STextureRecord texture; // written when the material is embedded
    std::string fileName;   // written when it is not
    int32_t unique = 0;     // after the file name, version 1.2 only
};

struct SMaterialRecord
{
    float version = 1.2f;
    bool embedded = false;
    std::optional<uint32_t> textureCount; // default: the number of slots
    bool hasMaterial = false;
    // Diffuse rgba, Ambient rgba, Specular rgba, Emissive rgba, Power: the file order.
    float material[17] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int32_t materialUnique = 0; // version 1.2 only
    std::vector<SMaterialSlot> slots;
};

// Appends the record to out.
void WriteMaterialRecord(CVFileInMemory& out, const SMaterialRecord& record);

} // namespace tools
