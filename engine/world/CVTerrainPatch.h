#pragma once
// CVTerrainPatch: one cell of a terrain page, a static scene object (type 2) that draws one subset
// of its page's mesh and collides through its own triangle tree. All patches of a terrain live in
// one array of the terrain manager; each page points at its M x M of them.
//
// Patch record (little-endian): float32 version 1.1; 6 float32 bounds (min x y z, max x y z);
// int32, 2 x uint16, 2 x int32, 2 x uint16, 2 x int32 not used; uint16 draw count; uint16 not
// used; 2 x 3 float32 not used; uint8 water flag [water-patch record]; int32 subset; int32 not
// used; the triangle-tree record.

#include <cstdint> // Required for: uint16_t

#include "engine/scene/CVSceneObject.h" // Required for: CVSceneObject
#include "platform/math/Math.h"         // Required for: math::Vector3

class CVFileInMemory;
class CVTerrainManager;
class CVTerrainPage;
class CVTriangleTree;
class CVWaterPatch;

class CVTerrainPatch : public CVSceneObject
{
public:
    static constexpr int kType = 2;
    static constexpr float kVersion = 1.1f;
    static constexpr float kBoxShrink = 0.97f; // the world box's half extents, against neighbours
    // The patch record's bytes before its water record and after it, without the tree.
    static constexpr uint32_t kHeadBytes = 4 + 24 + 4 + 2 + 2 + 4 + 4 + 2 + 2 + 4 + 4 + 2 + 2 + 12 + 12 + 1;
    static constexpr uint32_t kTailBytes = 4 + 4;

    CVTerrainPatch(); // static, type 2, zero bounds and world box, no page, tree or water patch
    ~CVTerrainPatch() override;

    void Release(); // deletes the tree

    // Reads one patch record; false (log line, s_bValid 0) for a wrong version, a record cut
    // short, a subset outside the page mesh's table or a tree record that is refused.
    bool LoadPatch(CVFileInMemory& stream, CVTerrainManager* terrain);
    void SetPage(CVTerrainPage* newPage);
    // Rebuilds the tree from subset `subset` of the page mesh (world positions after scaling) and
    // takes bounds and world box from its root box. The tree keeps only its root box and compact
    // copy (CVTriangleTree::DropNodes). Without a tree afterwards the patch has no contact and no
    // height (log line). `scale` is not used.
    void UpdateBounds(const math::Vector3* scale);
    void SetWorldBox(); // world box = the box between min and max, half extents times kBoxShrink

    // Draws the subset with the page mesh's own vertex format and buffers, ends the frame state;
    // returns drawCount. `cameraPosition` is not used.
    int Render(const math::Vector3* cameraPosition);

    // Queues the patch with its page (once per frame however often it is called), visible = 1.
    void SetVisible() override;
    // 1 when the moving 3D object touches the patch; fits its shadow to the ground first.
    // Other types, and a patch without a tree: 0.
    int Collide(CVSceneObject* other) override;

    // Drops the six shadow corners (world space) onto this patch: corners that miss take the
    // height of the lowest-numbered one that hit (corner 0's own when none did), then none stays
    // below the water. Without a tree only the water rule applies.
    void FitShadowCorners(math::Vector3* corners) const;

    CVWaterPatch* waterPatch = nullptr; // held by the page's water; null without one
    math::Vector3 min{0, 0, 0};
    math::Vector3 max{0, 0, 0};
    int subset = 0;                 // subset of the page mesh
    uint16_t drawCount = 0;         // what Render returns
    CVTerrainPage* page = nullptr;  // the page whose mesh holds the triangles
    CVTriangleTree* tree = nullptr; // owned; world space after scaling; null when it could not be built
    int queued = 0;                 // 1 while in the page's render queue this frame
};
