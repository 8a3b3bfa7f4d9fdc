#pragma once
// CVFlameParticle: a spark of a flame, thrown along the flame's direction; it turns from yellow-red
// to red at 0.4 s and to dark grey smoke after 0.6 s, and lives 1 s. It keeps the base's empty
// Spawn: its system initialises it with Init, which also takes the direction.

#include "foundation/TArrayElement.h" // Required for: TArrayElement
#include "platform/math/Math.h"       // Required for: math::Vector3

class CVFlameParticle : public TArrayElement
{
public:
    CVFlameParticle() = default;
    ~CVFlameParticle() override = default;

    void Init(math::Vector3 origin, math::Vector3 direction);
    int Update() override;

    float lifetime = 0.0f;                    // seconds
    math::Vector3 velocity{0.0f, 0.0f, 0.0f}; // world units per second
};
