#pragma once
// CVSmokeParticle: a puff that rises and drifts toward +x and +z while it grows; lives 7 s.
// Spawn sets every field anew each time a pool slot is handed out.

#include "foundation/TArrayElement.h" // Required for: TArrayElement
#include "platform/math/Math.h"       // Required for: math::Vector3

class CVSmokeParticle : public TArrayElement
{
public:
    CVSmokeParticle() = default;
    ~CVSmokeParticle() override = default;

    void Spawn(const math::Vector3* origin) override;
    // Ages by the frame time; 0 once the age reaches the lifetime (nothing else changes then).
    int Update() override;

    float lifetime = 0.0f;                    // seconds
    math::Vector3 velocity{0.0f, 0.0f, 0.0f}; // world units per second
};
