#pragma once
// CVSplashParticle: a drop of a water splash thrown up and pulled down by gravity 50; lives 2 s.
// Spawn sets every field anew each time a pool slot is handed out.

#include "foundation/TArrayElement.h" // Required for: TArrayElement
#include "platform/math/Math.h"       // Required for: math::Vector3

class CVSplashParticle : public TArrayElement
{
public:
    CVSplashParticle() = default;
    ~CVSplashParticle() override = default;

    void Spawn(const math::Vector3* origin) override;
    // Ages by the frame time; 0 once the age reaches the lifetime (nothing else changes then).
    int Update() override;

    float lifetime = 0.0f;                    // seconds
    math::Vector3 velocity{0.0f, 0.0f, 0.0f}; // world units per second
};
