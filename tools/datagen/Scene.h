#pragma once
// Names that the meshes and the level share.

namespace datagen
{

inline constexpr const char* kPlaneMesh = "object\\plane.vms";
inline constexpr const char* kRingMesh = "object\\ring.vms";
inline constexpr const char* kHangarMesh = "object\\hangar.vms";
inline constexpr const char* kTreeMesh = "object\\tree.vms";
inline constexpr const char* kShadowTexture = "bilder\\schatten.dds";

// The plane's mesh box: centred on the origin, half height 10 (wheels at y = -10).
inline constexpr float kPlaneHalfHeight = 10.0f;
// The ring's opening: a torus round the local z axis; the collision disc fills it.
inline constexpr float kRingRadius = 85.0f; // centre line of the tube
inline constexpr float kRingTube = 14.0f;   // tube radius
// The hangar: its floor at y = 0, the chimney's top in its own space.
inline constexpr float kChimneyTop[3] = {50.0f, 118.0f, 30.0f};

} // namespace datagen
