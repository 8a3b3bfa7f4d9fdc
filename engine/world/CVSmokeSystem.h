#pragma once
// CVSmokeSystem: a column of smoke from the level's particle-system list (type 1). It emits from
// its first rendered frame on and draws multiplicatively (dest × src colour), so the sprites darken
// what lies behind them.

#include "engine/world/CVSmokeParticle.h" // Required for: CVSmokeParticle
#include "engine/world/TParticleSystem.h" // Required for: TParticleSystem

class CVSmokeSystem : public TParticleSystem<CVSmokeParticle>
{
public:
    // 70 particles, 7 to 13 a second, "bilder\\smokepart.bmp"; a level record replaces all of it.
    CVSmokeSystem();
    ~CVSmokeSystem() override = default;

    void Render() override;
};
