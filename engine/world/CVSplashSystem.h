#pragma once
// CVSplashSystem: the water splash of the game's plane. Start(1) throws up 60 drops a second for
// half a second (15 at most at a time); the splash stays active until it has stopped emitting and
// its last drop has fallen back, which tells the game that it is over.

#include "engine/world/CVSplashParticle.h" // Required for: CVSplashParticle
#include "engine/world/TParticleSystem.h"  // Required for: TParticleSystem

class CVSplashSystem : public TParticleSystem<CVSplashParticle>
{
public:
    static constexpr float kEmitSeconds = 0.5f; // emission ends in the first frame past this

    explicit CVSplashSystem(const char* textureFile); // 15 particles, 60 a second; inactive
    ~CVSplashSystem() override = default;

    // on != 0: active and emitting, clock and debt at 0. 0: both flags off, clock and debt kept.
    void Start(int on);
    void Emit() override;
    void Render() override;

    int32_t active = 0;   // the splash runs; the game reads it
    int32_t emitting = 1; // drops are still being thrown up
    float elapsed = 0.0f; // seconds since the last start
};
