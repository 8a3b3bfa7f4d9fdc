#pragma once
// A small whole level on disk, written with the format writers: a terrain of 2 x 2 pages of 2 x 2
// patches that slopes from y 0 at x 0 to y 40 at x 256, with terrain-wide water at y 12; a sky box
// whose faces show "sky.bmp"; a static red box on the slope; a moving yellow box in the air with a
// blob shadow; a smoke column. The level pixel test draws it and the world benchmark times it.
// Every material carries a texture, as in a real level: a material sets only the stages it has
// textures for.

#include <cstdint> // Required for: uint32_t

#include "platform/math/Math.h" // Required for: math::Vector3

namespace tools
{

struct SSampleLevel
{
    static constexpr uint32_t kSky = 0xC0E0FFu;      // the sky faces' colour
    static constexpr uint32_t kWater = 0x2040C0u;    // the water's texture
    static constexpr uint32_t kGround = 0xFF106010u; // the terrain's vertex colour
    static constexpr float kWaterLevel = 12.0f;
    // A camera that sees all of it, looking down the slope's side.
    math::Vector3 eye{128, 70, -40};
    math::Vector3 lookAt{128, 10, 110};
    math::Vector3 red{180, 36.125f, 100}; // centre of the static box (half size 8)
    math::Vector3 mover{100, 40, 60};     // the moving box (half size 6) with the shadow
    math::Vector3 smoke{116, 58, -18};    // the smoke's emitter

    static float Ground(float x, float z); // the terrain's height
};

// Writes "level.vlv" with the level entry, "land.vtr", the meshes "red.lib" and "yellow.lib" and
// the images into the current folder. false when a file cannot be written.
bool SaveSampleLevel(const SSampleLevel& level = SSampleLevel{});

} // namespace tools
