// The sample level: its images, meshes, terrain and level file.

#include "tools/SampleLevel.h"

#include <fstream> // Required for: std::ofstream
#include <vector>  // Required for: std::vector

#include "foundation/CVFileInMemory.h" // Required for: CVFileInMemory
#include "tools/ImageWriters.h"        // Required for: WriteBmp, WriteDds
#include "tools/LevelWriter.h"         // Required for: SaveLevelFile
#include "tools/MeshWriter.h"          // Required for: WriteMeshFile, SaveMeshLibrary
#include "tools/TerrainWriter.h"       // Required for: MakeHeightfieldTerrain, SaveTerrainLibrary

namespace tools
{

namespace
{
// Opens path for binary output, replacing any existing file, and returns false when opening or
// writing left the stream failed.
bool SaveBytes(const char* path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool SaveBmp(const char* path, uint32_t colour)
{
    BmpImage image;
    image.width = image.height = 4;
    image.pixels.assign(16, colour);
    return SaveBytes(path, WriteBmp(image));
}

// A material record of the Direct3D material (diffuse, ambient, emissive rgba) and one texture.
SMaterialRecord Material(const float diffuse[4], const float ambient[4], const float emissive[4],
                         const char* texture)
{
    SMaterialRecord m;
    m.hasMaterial = true;
    // The 16 floats are filled four at a time: diffuse at 0 to 3, ambient at 4 to 7, zeros at 8 to
    // 11 and emissive at 12 to 15.
    for (int i = 0; i < 4; ++i)
    {
        m.material[i] = diffuse[i];
        m.material[4 + i] = ambient[i];
        m.material[8 + i] = 0.0f;
        m.material[12 + i] = emissive[i];
    }
    SMaterialSlot slot;
    slot.fileName = texture;
    m.slots.push_back(slot);
    return m;
}

// A box of half size `half` around the origin that shows its colour unlit (emissive).
bool SaveBox(const char* path, float half, float r, float g, float b)
{
    // Corner i takes +half or -half per axis from its bits (bit 0 x, bit 1 y, bit 2 z); i = 5,
    // binary 101, gives (half, -half, half).
    std::vector<math::Vector3> p;
    for (int i = 0; i < 8; ++i)
        p.push_back({i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
    // Two triangles for each of the six faces; the first pair, over corners 0 to 3, is the face at
    // z = -half.
    const uint16_t faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                   {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    SMeshFileRecord file;
    file.vertices = PositionVertices(p);
    file.root.subsets.resize(1);
    file.root.subsets[0].vertexCount = 8;
    for (const auto& face : faces)
        for (uint16_t index : face)
            file.root.subsets[0].indices.push_back(index);
    // Black diffuse and ambient leave the emissive colour as the box's only colour term, over the
    // all-white texture.
    const float black[4] = {0, 0, 0, 1}, colour[4] = {r, g, b, 1};
    SMeshMaterialEntry entry;
    entry.record = Material(black, black, colour, "white.bmp");
    file.materials.push_back(entry);
    CVFileInMemory bytes;
    WriteMeshFile(bytes, file);
    return SaveMeshLibrary(path, bytes);
}
} // namespace

// Linear in x and flat along z: x = 0 gives 0 and x = 256 gives 40. The red box's x = 180 gives
// 28.125, so its centre y of 36.125 sits one half size of 8 above the ground.
float SSampleLevel::Ground(float x, float)
{
    return 40.0f * x / 256.0f;
}

bool SaveSampleLevel(const SSampleLevel& sample)
{
    // The && chain stops at the first file that fails, so no later file is attempted.
    bool ok = SaveBmp("water.bmp", SSampleLevel::kWater) && SaveBmp("sky.bmp", SSampleLevel::kSky) &&
              SaveBmp("smoke.bmp", 0x404040u) && SaveBmp("white.bmp", 0xFFFFFFu) &&
              // The blob: black at half opacity (the first stage takes its alpha from the texture).
              SaveBytes("blob.dds", WriteDds(4, 4, 21, std::vector<uint32_t>(16, 0x80000000u))) &&
              SaveBox("red.lib", 8.0f, 1, 0, 0) && SaveBox("yellow.lib", 6.0f, 1, 1, 0);
    if (!ok)
        return false;

    // Two pages per side (the default) of 2 x 2 patches of 64 units give pages of 128 and a
    // terrain 256 wide, the span over which Ground rises to 40.
    SHeightfieldTerrain land;
    land.patchesPerPageSide = 2;
    land.height = SSampleLevel::Ground;
    land.color = [](float, float) { return SSampleLevel::kGround; };
    land.waterLevel = SSampleLevel::kWaterLevel;
    land.terrainWater = true;
    land.waterTexture = "water.bmp";
    CVFileInMemory terrain;
    WriteTerrainFile(terrain, MakeHeightfieldTerrain(land));
    if (!SaveTerrainLibrary("land.vtr", terrain))
        return false;

    SLevelFile level;
    const float white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 0}, bright[4] = {255, 255, 255, 255};
    // record starts engaged with its defaults, so the -> accesses below are valid; hasMaterial
    // stays unset, so its default applies.
    SParticleSystemEntry smoke;
    smoke.type = 1;
    smoke.record->rateMin = smoke.record->rateMax = 30.0f;
    smoke.record->maxParticles = 200;
    smoke.record->position[0] = sample.smoke.x;
    smoke.record->position[1] = sample.smoke.y;
    smoke.record->position[2] = sample.smoke.z;
    smoke.record->material = Material(white, white, none, "smoke.bmp");
    level.particles = {smoke};
    SLevelTerrain ref;
    ref.name = "land";
    level.terrain = ref;
    SSkyBoxBlock sky;
    sky.size = 5.0f;
    for (SSkyBoxFace& face : sky.faces)
    {
        face.present = 1;
        face.material = Material(none, bright, none, "sky.bmp");
    }
    level.skyBox = sky;

    SObjectRecord red;
    red.name = "red";
    red.meshFile = "red.lib";
    // An identity rotation with the translation in the last row puts the box centre at sample.red.
    red.worldMatrix =
        math::Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, sample.red.x, sample.red.y, sample.red.z, 1);
    SObjectRecord yellow;
    yellow.name = "yellow";
    yellow.meshFile = "yellow.lib";
    yellow.position = sample.mover;
    yellow.isStatic = 0;
    yellow.shadowBlock = 1;
    yellow.shadowWanted = 1;
    yellow.shadowMaterial = Material(white, none, none, "blob.dds");
    level.objects = {red, yellow};
    return SaveLevelFile("level.vlv", level);
}

} // namespace tools
