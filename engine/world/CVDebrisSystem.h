#pragma once
// CVDebrisSystem: the fragments of an explosion (type 2). It emits only while its owner has set
// `active`; particles already flying go on falling and dying when it is off. A debris system read
// from the level stays inactive.

#include "engine/world/CVDebrisParticle.h" // Required for: CVDebrisParticle
#include "engine/world/TParticleSystem.h"  // Required for: TParticleSystem

class CVDebrisSystem : public TParticleSystem<CVDebrisParticle>
{
public:
    CVDebrisSystem(); // the level's form: no pool until Load
    CVDebrisSystem(int maxParticles, float rateMin, float rateMax, const char* textureFile); // an explosion's
    ~CVDebrisSystem() override = default;

    void Emit() override; // the template's emission while active, else nothing
    void Render() override;

    int32_t active = 0; // emission on (1) or off (0)
};
