#pragma once
// Writer of the terrain file: a file library with the one entry "TerraDat" that CVTerrainManager
// reads. The records are plain fields here, so the tests can write damaged files too; the height
// field builder makes a consistent terrain (the data generator's and the tests' usual one).
//
// "TerraDat" (little-endian): header (float32 version 1.0; uint8 water flag; stream string water
// texture; uint8 water alpha; float32 water level; 3 x int32 0; int32 N, page size, P, M, patches
// per page; 2 x int32 0; int32 patch size; 3 float32 stored scale), N x N page records, P x P
// patch records, uint8 material flag [material record].
// Page record: float32 1.2; 6 float32 bounds; 16 float32 matrix; 3 float32 scale; int32 0; int32
// column; int32 row; uint8 water flag [uint8 alpha, stream string texture]; uint8 material flag
// [material record]; mesh file.
// Patch record: float32 1.1; 6 float32 bounds; int32, 2 x uint16, 2 x int32, 2 x uint16, 2 x
// int32 (zeros); uint16 draw count; uint16 0; 6 float32 0; uint8 water flag [water-patch
// record]; int32 subset; int32 0; triangle-tree record.

#include <cstdint>    // Required for: uint8_t, uint16_t, int32_t, uint32_t
#include <functional> // Required for: std::function
#include <memory>     // Required for: std::shared_ptr
#include <optional>   // Required for: std::optional
#include <string>     // Required for: std::string
#include <vector>     // Required for: std::vector

#include "platform/math/Math.h"   // Required for: math::Vector3, math::Matrix
#include "tools/MaterialWriter.h" // Required for: SMaterialRecord
#include "tools/MeshWriter.h"     // Required for: SMeshFileRecord
#include "tools/WaterWriter.h"    // Required for: SWaterPatchRecord

class CVFileInMemory;
class CVTriangleTree;

namespace tools
{

struct STerrainPatchRecord
{
    float version = 1.1f;
    math::Vector3 min{0, 0, 0};
    math::Vector3 max{0, 0, 0};
    uint16_t drawCount = 0;
    std::optional<SWaterPatchRecord> water;
    int32_t subset = 0;
    std::shared_ptr<CVTriangleTree> tree; // required: the patch's triangles as stored
};

struct STerrainPageRecord
{
    float version = 1.2f;
    math::Vector3 min{0, 0, 0};
    math::Vector3 max{0, 0, 0};
    math::Matrix matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    math::Vector3 scale{1, 1, 1};
    int32_t pageX = 0;
    int32_t pageZ = 0;
    bool hasWater = false; // the next two are written only then
    uint8_t waterAlpha = 255;
    std::optional<std::string> waterTexture;
    std::optional<SMaterialRecord> material;
    SMeshFileRecord mesh;
};

struct STerrainFileRecord
{
    float version = 1.0f;
    uint8_t waterFlag = 0;
    std::optional<std::string> waterTexture; // written whatever the flag; none: length 0
    uint8_t waterAlpha = 255;
    float waterLevel = 0.0f;
    int32_t pagesPerSide = 0; // N
    int32_t pageSize = 256;
    int32_t patchesPerSide = 0;     // P
    int32_t patchesPerPageSide = 4; // M
    int32_t patchesPerPage = 16;
    int32_t patchSize = 64;
    math::Vector3 scale{1, 1, 1};
    std::vector<STerrainPageRecord> pages;    // written as they are: N x N for a sound file
    std::vector<STerrainPatchRecord> patches; // P x P, entry r x P + c
    std::optional<SMaterialRecord> material;
};

// Appends the "TerraDat" bytes to out.
void WriteTerrainFile(CVFileInMemory& out, const STerrainFileRecord& record);

// Saves the bytes as the only entry "TerraDat" of a new library at path (raw); false when it
// cannot be written.
bool SaveTerrainLibrary(const char* path, const CVFileInMemory& terrain);

// A terrain over a height field, stored at scale (1, 1, 1): each page's matrix is its
// translation, its mesh holds world positions in the vertex format 0x242 (position, colour, two
// texture sets), one subset per patch in grid order, each patch a square of cellsPerPatchSide^2
// cells of two triangles.
struct SHeightfieldTerrain
{
    int pagesPerSide = 2;       // N
    int patchesPerPageSide = 4; // M
    int patchSize = 64;
    int cellsPerPatchSide = 4;
    std::function<float(float x, float z)> height = [](float, float) { return 0.0f; };
    // Vertex colour (ARGB) by position; white when unset.
    std::function<uint32_t(float x, float z)> color;
    float waterLevel = 0.0f;
    bool terrainWater = false; // the terrain-wide water
    bool pageWater = false;    // page water: one quad at waterLevel over each patch that dips below it
    std::string waterTexture = "water.bmp";
    uint8_t waterAlpha = 255;
    std::optional<SMaterialRecord> pageMaterial;    // every page's
    std::optional<SMaterialRecord> terrainMaterial; // the tail material
    uint16_t drawCount = 0;                         // each patch's; 0: its triangle count
};
STerrainFileRecord MakeHeightfieldTerrain(const SHeightfieldTerrain& spec);

} // namespace tools
