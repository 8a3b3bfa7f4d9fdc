#pragma once
// CVTerrainPage: one square of the terrain, page size units per side before scaling, cut into
// M x M patches. It owns the mesh with all its patches' triangles (one subset per patch), a
// material, optionally its own water, and the per-frame queue of its patches to draw.
//
// Page record (little-endian): float32 version 1.2; 6 float32 bounds; 16 float32 matrix (the
// transform the stored vertex positions carry); 3 float32 scale; int32 not used; int32 page
// column; int32 page row; uint8 water flag [uint8 water alpha, stream string water texture];
// uint8 material flag [material record]; the mesh record.

#include <cstdint> // Required for: uint8_t

#include "foundation/CVObject.h" // Required for: CVObject
#include "platform/math/Math.h"  // Required for: math::Vector3, math::Matrix

class CVFileInMemory;
class CVMaterial;
class CVMesh;
class CVTerrainManager;
class CVTerrainPatch;
class CVWaterManager;

class CVTerrainPage : public CVObject
{
public:
    static constexpr float kVersion = 1.2f;
    // The page record's fixed bytes up to and including the water flag.
    static constexpr uint32_t kHeadBytes = 4 + 24 + 64 + 12 + 4 + 4 + 4 + 1;
    static constexpr float kWaterAmplitude = 0.4f;
    static constexpr float kWaterSpeed = 0.8f;

    // Reads one page record and attaches its M x M patches of the owner's array. A refused record
    // (wrong version, cut short, placed outside the grid, a mesh that does not load) logs a line,
    // sets s_bValid to 0 and leaves the page without grid, water, material or mesh (IsLoaded false).
    CVTerrainPage(CVFileInMemory& stream, CVTerrainManager* owner);
    ~CVTerrainPage() override;
    CVTerrainPage(const CVTerrainPage&) = delete;
    CVTerrainPage& operator=(const CVTerrainPage&) = delete;

    bool IsLoaded() const { return grid != nullptr && mesh != nullptr; }

    // Brings the mesh back to page space, then to world space at scale s; rebuilds the patch
    // trees and bounds. A matrix that cannot be inverted leaves the geometry as stored and takes
    // the patches' trees away (log line).
    void SetScale(const math::Vector3* s);
    void ComputeBounds(); // x and z from the grid place and scale; y waits for the patches
    // Buffers and texture of the page water, and its quads copied into the buffer.
    void InitWater();

    // Height query under points[0]'s patch; 1 when the tree's mask is non-zero. 0 when the point
    // cannot be placed (zero scale) or the patch has no tree.
    int GetHeights(math::Vector3* points, int count, math::Vector3* triangle);
    // Applies the material and draws the queued patches (none: nothing applied); empties the
    // queue; the sum of their draw counts.
    int RenderPatches(const math::Vector3* cameraPosition);
    void RenderWater();
    // Appends the patch to this frame's queue unless it is queued already; the previous count.
    int QueuePatch(CVTerrainPatch* patch);

    math::Vector3 scale{1, 1, 1};
    CVTerrainManager* owner = nullptr;
    CVWaterManager* water = nullptr; // owned; null without page water
    char* waterTexture = nullptr;    // owned
    uint8_t waterAlpha = 0;
    CVTerrainPatch** grid = nullptr; // M x M, row i (z) x M + column j (x); into the owner's array
    math::Vector3 min{0, 0, 0};
    math::Vector3 max{0, 0, 0};
    int pageX = 0;                          // column along x
    int pageZ = 0;                          // row along z
    math::Matrix matrix;                    // the transform the mesh positions currently carry
    CVMaterial* material = nullptr;         // one material-manager reference; null without one
    CVMesh* mesh = nullptr;                 // owned, not registered with the mesh manager
    CVTerrainPatch** renderQueue = nullptr; // room for M x M
    int queueCount = 0;
    int gridSize = 0; // M x M entries in grid and room in renderQueue

private:
    void Refuse(const char* text); // log line, then Discard
    void Discard();                // s_bValid 0, patches detached, everything freed
    void FreeAll();
};
