#pragma once
// CVTerrainManager: the level's terrain, N x N pages of M x M patches each, read from the entry
// "TerraDat" of a file library named by the terrain with ".vtr" appended. It scales the stored
// geometry to the level's scale, draws the patches the world tree found in view page by page,
// draws its water, hands its patches to the world tree and answers the ground-height query.
//
// "TerraDat" (little-endian): float32 version 1.0; uint8 water flag; stream string water texture;
// uint8 water alpha; float32 water level; 3 x int32 not used; int32 pages per side N; int32 page
// size; int32 patches per side P; int32 patches per page side M; int32 patches per page; 2 x int32
// not used; int32 patch size; 3 float32 stored scale. Then N x N page records, P x P patch
// records (entry r x P + c, rows along z), a uint8 material flag [material record].

#include <cstdint> // Required for: uint8_t
#include <vector>  // Required for: std::vector

#include "foundation/CVObject.h" // Required for: CVObject
#include "platform/math/Math.h"  // Required for: math::Vector3

class CVFileInMemory;
class CVMaterial;
class CVSceneObject;
class CVTerrainPage;
class CVTerrainPatch;
class CVWaterManager;

class CVTerrainManager : public CVObject
{
public:
    static constexpr float kVersion = 1.0f;
    static constexpr const char* kEntryName = "TerraDat";
    static constexpr const char* kExtension = ".vtr";
    // The header's bytes after the water texture string, and before it.
    static constexpr uint32_t kHeadBytes = 4 + 1 + 4;
    static constexpr uint32_t kHeaderTailBytes = 1 + 4 + 12 + 4 * 5 + 8 + 4 + 12;
    static constexpr float kWaterAmplitude = 0.5f;
    static constexpr float kWaterSpeed = 0.7f;

    // Grid sizes shared by every terrain: each file's header sets them.
    static int s_nPageSize;           // units along a page side before scaling
    static int s_nPatchesPerPageSide; // M
    static int s_nPatchesPerPage;     // M x M
    static int s_nPatchSize;          // units along a patch side before scaling
    // 1 while the terrain under construction or in use is sound; 0 after a refused load and
    // after destruction. The owner discards a terrain that leaves it 0.
    static int s_bValid;

    // Loads name + ".vtr". Check s_bValid afterwards. A refused file leaves no pages or patches.
    explicit CVTerrainManager(const char* name);
    CVTerrainManager() = default; // holds nothing; for LoadFromStream
    ~CVTerrainManager() override;
    CVTerrainManager(const CVTerrainManager&) = delete;
    CVTerrainManager& operator=(const CVTerrainManager&) = delete;

    // Reads a "TerraDat" stream into this terrain (which holds nothing yet); the constructor's
    // body. 1 when the terrain is sound; 0 with s_bValid 0 and everything read so far freed.
    int LoadFromStream(CVFileInMemory& stream);

    void SetName(const char* newName); // a copy; null: none
    // Brings every page and the water level from the current scale to s.
    void SetScale(math::Vector3 s);

    // Draws the queued patches of every page; the sum of their draw counts. 0 with "Terrain
    // ungültig!" while s_bValid is 0.
    int Render(const math::Vector3* cameraPosition);
    // The terrain-wide water under the camera, or else every page's water.
    void RenderWater(float cameraHeight);
    // Ground height under points[0]'s page into every point's y; triangle (null or room for
    // three) receives the ground triangle. Off the terrain every y becomes g_fWaterLevel and the
    // triangle is not written. Always 1.
    int GetHeights(math::Vector3* points, int count, math::Vector3* triangle);
    // min x, y, z, max x, y, z of all patches into box (six floats); returns box.
    float* GetBoundingBox(float* box);
    // Appends every page's patches in page and grid order.
    void CollectPatches(std::vector<CVSceneObject*>* list);

    // The page that holds (x, z) in world units (min <= p < max in x and z), or null.
    CVTerrainPage* FindPage(float x, float z) const;

    CVTerrainPatch* patches = nullptr; // P x P, one array; owned
    int patchesPerSide = 0;            // P
    math::Vector3 scale{1, 1, 1};      // the scale the geometry and g_fWaterLevel carry
    CVMaterial* material = nullptr;    // terrain-wide, applied before the pages' own; may be null
    char* name = nullptr;              // owned; without extension
    std::vector<CVTerrainPage*> pages; // N x N in file order; owned
    int pagesPerSide = 0;              // N
    uint8_t hasWater = 0;              // terrain-wide water wanted
    uint8_t waterAlpha = 0;
    char* waterTexture = nullptr;    // owned
    CVWaterManager* water = nullptr; // the terrain-wide water; owned; null without one

private:
    void CreateWideWater();
    void FreeContents(); // everything loaded so far
};
