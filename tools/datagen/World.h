#pragma once
// The level's layout: the height field, the runway, the course of rings and the scenery, shared by
// the generator and the tests that check the generated level.

#include <vector> // Required for: std::vector

namespace datagen
{

// World sizes: 2 × 2 pages of 4 × 4 patches of 64 units, scaled by 48 in x and z.
inline constexpr int kPagesPerSide = 2;
inline constexpr int kPatchesPerPageSide = 2;
inline constexpr int kPatchSize = 128;
inline constexpr int kCellsPerPatchSide = 32; // vertex spacing 4 page units
inline constexpr float kScaleXZ = 48.0f;
inline constexpr float kWorldSize = kPagesPerSide * kPatchesPerPageSide * kPatchSize * kScaleXZ; // 24576
inline constexpr float kWaterLevel = 150.0f;
inline constexpr float kPlateauHeight = 380.0f;

// The game's landing box (its targets) and the painted runway around it.
inline constexpr float kRunwayCentre[3] = {15867.5f, 388.0f, 12571.0f};
inline constexpr float kRunwayHalf[3] = {545.5f, 10.0f, 27.0f};
inline constexpr float kStart[3] = {15400.0f, 390.0f, 12571.0f};

// Terrain height in world units at world (x, z), before the mesh samples it.
float TerrainHeight(float x, float z);

struct RingPlacement
{
    float x, y, z;
    float yaw; // the ring's opening faces along (sin yaw, 0, cos yaw)
};
// ring01 … ring07 in order.
std::vector<RingPlacement> RingCourse();

} // namespace datagen
