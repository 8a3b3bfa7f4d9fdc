#pragma once
// CVFlameSystem: a flame from the level's particle-system list (type 3). Its data begins with the
// flame prefix (a marker and the direction) in front of the particle-system record. It emits from
// its first rendered frame on and draws like smoke.

#include "engine/world/CVFlameParticle.h" // Required for: CVFlameParticle
#include "engine/world/TParticleSystem.h" // Required for: TParticleSystem

class CVFlameSystem : public TParticleSystem<CVFlameParticle>
{
public:
    CVFlameSystem(); // no pool until Load; direction (0, 0, 1)
    ~CVFlameSystem() override = default;

    // The flame prefix, then the particle-system record; the record's result (0 when either is
    // cut short).
    int Load(CVFileInMemory& stream) override;
    // The template's emission with each particle thrown along `direction`; a full pool leaves 0.9
    // owed instead of 1.0.
    void Emit() override;
    void Render() override;

    math::Vector3 direction{0.0f, 0.0f, 1.0f};
};
