#pragma once
// SFogParams: the fog of the loaded level, kept by the engine manager and sent again after every
// device reset. In a level file it is the 20-byte fog block of the settings block.

#include <cstdint> // Required for: uint8_t, uint32_t

#include "platform/gfx/Gfx.h" // Required for: gfx::Color

struct SFogParams
{
    uint8_t enabled; // non-zero: fog on
    gfx::Color colour;
    uint32_t mode; // gfx::Fog::Exp, Exp2 or Linear (table fog)
    float start;   // linear: start distance; exponential: density
    float end;     // linear: end distance
};
